package net.rezuduvevovezore.SparkleAtelier.host;

import java.util.ArrayList;
import java.util.List;

/**
 * The settings a studio sets for its build of the game: the grown-up gate before links out, and
 * the promotion and privacy hosts. They reach the library at create and beat every other source
 * (docs/settings.md names them).
 */
public final class Studio {
    /** Every link out first waits behind a grown-up's task. */
    public final boolean parentalGate;
    /** The promotion server's base URL, or null for none (no promotion requests). */
    public final String promoHost;
    /** The host of the privacy page, or null for none. */
    public final String privacyHost;

    public Studio(boolean parentalGate, String promoHost, String privacyHost) {
        this.parentalGate = parentalGate;
        this.promoHost = promoHost;
        this.privacyHost = privacyHost;
    }

    /** The settings as create takes them: name, value pairs; an unset host is left out. */
    public String[] settings() {
        List<String> s = new ArrayList<>();
        s.add("parental_gate");
        s.add(parentalGate ? "on" : "off");
        if (promoHost != null) {
            s.add("promo_host");
            s.add(promoHost);
        }
        if (privacyHost != null) {
            s.add("privacy_host");
            s.add(privacyHost);
        }
        return s.toArray(new String[0]);
    }
}
