// The host bridge: the envelope as sent, the callback registry and its dispatch at the next
// frame, the conversion of incoming parameters, malformed and odd texts, and the ad-size
// report.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/scene/Node.h"
#include "engine/store/KeyValueStore.h"
#include "game/common/Keys.h"
#include "game/bridge/HostBridge.h"
#include "tests/game/bridge/HostTestSupport.h"

namespace game_testing {
namespace {

// Sends and receives host messages and checks both ends. Outgoing ones are compared as the text
// the recording host got and as trace events; incoming ones are fed to the application as JSON
// text, and the handlers that ran are read from `calls`. A handler is queued for the next frame,
// so the order is fixed: record() an entry, receive the text, then step(). The ad-size report is
// the exception and does its work inside the receiving call.
struct EnvelopeCase {
    const char* label;
    std::string name;
    HostParams params;
    std::string text;
};

class Bridge : public HostFixture {
protected:
    // Registers a handler that records every call under `name`.
    void record(const std::string& group, const std::string& name, engine::Node* target) {
        // The lambda takes the name by value, so an entry in `calls` still tells which
        // registration ran after record() has returned.
        AddSelector(engine(), 
            group, name,
            [this, name](engine::Node* t, const HostDictionary& data) {
                calls.push_back({name, t, data});
            },
            target);
    }
    struct Call {
        std::string name;
        engine::Node* target;
        HostDictionary data;
    };
    // In the order the handlers ran. The data is a copy, while the target is a bare pointer kept
    // for comparison: nothing here retains the node.
    std::vector<Call> calls;
};

TEST_F(Bridge, EnvelopesAreCompactAsciiAndCarryParametersOnlyWhenThereAreSome) {
    // A code point past U+FFFF needs two escapes: U+1F600 less 0x10000 is 0xF600, whose upper bits
    // give D83D and lower ten bits DE00. Bytes that are not UTF-8 are replaced one by one, so C0
    // AF gives two U+FFFD.
    const std::vector<EnvelopeCase> cases = {
        {"no parameters", "showAd", {}, R"({"calling_method_name":"showAd"})"},
        {"one parameter", "loadAdMobBanner", {{"bundleid", "loadADMob"}},
         R"({"calling_method_name":"loadAdMobBanner","calling_method_params":{"bundleid":"loadADMob"}})"},
        {"keys in order, quotes escaped", "x", {{"b", "say \"hi\""}, {"a", "1"}},
         R"({"calling_method_name":"x","calling_method_params":{"a":"1","b":"say \"hi\""}})"},
        {"non-ASCII escaped", "savePhoto", {{"caption", "Braut \xC3\xA9 \xF0\x9F\x98\x80"}},
         R"({"calling_method_name":"savePhoto","calling_method_params":{"caption":"Braut \u00E9 \uD83D\uDE00"}})"},
        {"bytes that are not UTF-8", "n\xFF", {{"k", "\xC0\xAF"}},
         R"({"calling_method_name":"n\uFFFD","calling_method_params":{"k":"\uFFFD\uFFFD"}})"},
    };
    for (const EnvelopeCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Capture and host list start afresh for each case; the counts of 1 below would otherwise
        // include the messages of earlier cases.
        engine().trace().startCapture();
        host().clear();
        sendHostMessage(engine(), c.name, c.params);
        ASSERT_EQ(host().sent().size(), 1u);
        EXPECT_EQ(host().sent()[0], c.text);
        EXPECT_EQ(hostEnvelope(c.name, c.params), c.text);
        auto outs = hostOuts(trace());
        ASSERT_EQ(outs.size(), 1u);
        EXPECT_EQ(outs[0].text, c.text);
        EXPECT_EQ(outs[0].params.empty(), c.params.empty());
        engine().trace().stopCapture();
    }
}

TEST_F(Bridge, AnEmptyNameSendsNothing) {
    // The parameters show that the name alone decides: without one, the message reaches neither
    // the transport nor the trace.
    sendHostMessage(engine(), "", {{"a", "b"}});
    EXPECT_TRUE(host().sent().empty());
    EXPECT_EQ(countEvents("host_out"), 0u);
}

TEST_F(Bridge, AHandlerRunsOnItsTargetAtTheNextFrameAndTheFirstEntryByNameWins) {
    // The RefPtr holders are needed because an entry does not keep its target alive. With the
    // nodes released, the step would run no handler.
    engine::RefPtr<engine::Node> first(engine::Node::create(engine()));
    engine::RefPtr<engine::Node> second(engine::Node::create(engine()));
    // Both groups use the same name, so the entry of g1, registered first, hides that of g2 until
    // its group is removed.
    record("g1", "ping", first.get());
    record("g2", "ping", second.get());
    app_->receiveHostMessage(R"({"calling_method_name":"ping"})");
    EXPECT_TRUE(calls.empty()) << "not at once";
    step();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].target, first.get());
    // An envelope without calling_method_params still hands the handler a dictionary, an empty
    // one.
    EXPECT_TRUE(calls[0].data.empty());

    RemoveSelectorsInGroup(engine(), "g1");
    EXPECT_EQ(hostBridge(engine()).entries(), std::vector<std::string>{"g2/ping"});
    host().reply(R"({"calling_method_name":"ping"})");  // the transport's path is the same
    step();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].target, second.get());

    app_->receiveHostMessage(R"({"calling_method_name":"nobody"})");
    step();
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(Bridge, AMessageWhoseTargetIsGoneRunsNothing) {
    engine::Node* target = engine::Node::create(engine());
    // Must come before the drain: create() leaves the node to the autorelease pool, which would
    // otherwise drop the last reference.
    target->retain();
    engine::AutoreleasePool::current().drain();  // only this test holds it now
    record("g", "ping", target);
    // Received while the target is alive, run after it has gone: the queued call has to find out
    // at the frame, not on arrival, that its target no longer exists.
    app_->receiveHostMessage(R"({"calling_method_name":"ping"})");
    target->release();  // the scene that held it is gone
    step();
    EXPECT_TRUE(calls.empty());
    // A later message to the same entry runs nothing either.
    app_->receiveHostMessage(R"({"calling_method_name":"ping"})");
    step();
    EXPECT_TRUE(calls.empty());
}

TEST_F(Bridge, ParametersBecomeADictionaryOfTextsDictionariesAndLists) {
    engine::RefPtr<engine::Node> target(engine::Node::create(engine()));
    record("g", "data", target.get());
    // Scalars arrive as texts, with true and false as 1 and 0. A null member is dropped, at the
    // top and inside a nested dictionary, so a handler cannot tell it from a missing key.
    app_->receiveHostMessage(
        R"({"calling_method_name":"data","calling_method_params":{"s":"t\u00e9xt","i":-42,"r":0.25,"big":1e300,)"
        R"("yes":true,"no":false,"gone":null,"o":{"k":"v","n":null},"a":["x",7,null,false]}})");
    step();
    ASSERT_EQ(calls.size(), 1u);
    const HostDictionary& d = calls[0].data;
    EXPECT_EQ(hostText(d, "s"), "t\xC3\xA9xt");
    EXPECT_EQ(hostText(d, "i"), "-42");
    EXPECT_EQ(hostText(d, "r"), "0.25");
    EXPECT_EQ(hostText(d, "big"), "1e+300");
    EXPECT_EQ(hostText(d, "yes"), "1");
    EXPECT_EQ(hostText(d, "no"), "0");
    EXPECT_EQ(d.count("gone"), 0u);
    // Fatal on failure, because at() throws for a key that is not there.
    ASSERT_EQ(d.count("o"), 1u);
    EXPECT_EQ(d.at("o").kind, HostValue::Kind::Dictionary);
    EXPECT_EQ(hostText(d.at("o").dictionary, "k"), "v");
    EXPECT_EQ(d.at("o").dictionary.count("n"), 0u);
    ASSERT_EQ(d.at("a").kind, HostValue::Kind::List);
    // The null is left out of the list too and the later items move up: of "x", 7, null, false,
    // the last ends at index 2.
    ASSERT_EQ(d.at("a").list.size(), 3u);
    EXPECT_EQ(d.at("a").list[0].text, "x");
    EXPECT_EQ(d.at("a").list[1].text, "7");
    EXPECT_EQ(d.at("a").list[2].text, "0");
}

TEST_F(Bridge, MalformedTextIsReportedOnTheErrorStreamAndChangesNothing) {
    engine::RefPtr<engine::Node> target(engine::Node::create(engine()));
    record("g", "ping", target.get());
    struct Case {
        std::string text;
        std::string error;  // what the error stream shows; empty: nothing
    } cases[] = {
        {"not json", "error: on line 1: '[' or '{' expected near 'not'\n"},
        {"{\"calling_method_name\":\n\"ping\",}", "error: on line 2: string or '}' expected near '}'\n"},
        {"", "error: on line 1: '[' or '{' expected near end of file\n"},
        // Bytes quoted from the text reach the terminal escaped.
        {"\x1b[31mred", "error: on line 1: '[' or '{' expected near '\\x1B'\n"},
        // Parsed, but no usable name: dropped without a report.
        {R"(["ping"])", ""},
        {R"({"calling_method_name":7})", ""},
        {R"({"calling_method_params":{"bundleid":"48"}})", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Captured per case, so that the whole output is compared and an empty expectation proves
        // silence.
        testing::internal::CaptureStderr();
        app_->receiveHostMessage(c.text);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.error);
    }
    // The loop takes no step, so a handler call queued by one of the cases would still be pending
    // here.
    EXPECT_EQ(engine().tasks().pending(), 0u);
    step();
    EXPECT_TRUE(calls.empty());
    // The last case carries a bundleid but no name; no stored scale flag shows that it made no
    // ad-size report.
    EXPECT_FALSE(store().read(keys::scaleY));
    EXPECT_EQ(hostBridge(engine()).entries(), std::vector<std::string>{"g/ping"});
}

TEST_F(Bridge, BundleidMakesTheAdSizeReportAtOnceInsteadOfTheHandler) {
    engine::RefPtr<engine::Node> target(engine::Node::create(engine()));
    record("bannerSel", "returnFromBanner", target.get());
    // Opened before the message, since the report writes its log lines while the text is being
    // received.
    engine::LogCapture log;
    app_->receiveHostMessage(R"({"calling_method_name":"returnFromBanner","calling_method_params":{"bundleid":"48"}})");
    // No step() in between: the report is complete when receiveHostMessage() returns. With a
    // height of 48 on a scene of 960 the logged scale is 1 - 48/960 = 0.95.
    EXPECT_EQ(store().getInt(keys::adData), 48);
    EXPECT_TRUE(store().getBool(keys::scaleY));
    EXPECT_EQ(sentAt(trace(), "hideAd").size(), 1u);
    EXPECT_TRUE(log.contains("device scene height 960"));
    EXPECT_TRUE(log.contains("scale of scene 0.950000"));
    EXPECT_TRUE(log.contains("breaked here"));
    step();
    EXPECT_TRUE(calls.empty()) << "the handler is not run";
    // Without a registered name the report does not happen.
    app_->receiveHostMessage(R"({"calling_method_name":"other","calling_method_params":{"bundleid":"10"}})");
    // Still 48 and not 10: the name must be registered for the report to happen, even though the
    // handler itself is passed over.
    EXPECT_EQ(store().getInt(keys::adData), 48);
}

}  // namespace
}  // namespace game_testing
