package sparkle.jvmtest;

/** The JVM tests' checks: each prints a line; finish() ends the run by their outcome. */
final class Checks {
    private static int failures = 0;

    private Checks() {}

    static void check(String what, boolean ok, String why) {
        if (ok) {
            System.out.println("ok   " + what);
        } else {
            failures++;
            System.out.println("FAIL " + what + ": " + why);
        }
    }

    /** Exits with status 1 when a check failed; otherwise says that all passed. */
    static void finish() {
        if (failures > 0) {
            System.out.println(failures + " check(s) failed");
            System.exit(1);
        }
        System.out.println("all checks passed");
    }
}
