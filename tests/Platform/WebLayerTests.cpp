/*
 * Exercises the platform view and web layer with its test doubles. It covers a view controller's
 * lazy loading and edge constraints, the edge-pinning check, and scheme handlers in a web view
 * configuration. It also covers the fake web view and its factory, a main queue driven by virtual
 * time, and the fatal checks for the main thread, unimplemented initializers and missing installs.
 * Each test that installs a global factory or queue uninstalls it before it ends, because the last
 * test expects none to be installed.
 */
#include "Platform/Fatal.hpp"
#include "Platform/MainQueue.hpp"
#include "Platform/Testing/FakeWebView.hpp"
#include "Platform/Testing/ManualMainQueue.hpp"
#include "Platform/View.hpp"
#include "Platform/WebView.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace Platform;
using Platform::Testing::FakeWebView;
using Platform::Testing::FakeWebViewFactory;
using Platform::Testing::ManualMainQueue;
using namespace std::chrono_literals;

namespace {

// Controller whose viewDidLoad adds one child view and ties it to the root's four edges with zero
// offsets; didLoad counts how often that hook ran.
class PinningController : public NSViewController {
public:
    std::shared_ptr<NSView> child;
    int didLoad = 0;
    void viewDidLoad() override {
        ++didLoad;
        child = std::make_shared<NSView>();
        // Turned off so that only the explicit constraints place the child; the test checks that
        // the flag stays false.
        child->setTranslatesAutoresizingMaskIntoConstraints(false);
        NSView& root = *view();
        root.addSubview(child);
        LayoutConstraint::activateConstraints({
            child->topAnchor().constraintEqualToAnchor(root.topAnchor()),
            child->bottomAnchor().constraintEqualToAnchor(root.bottomAnchor()),
            child->leadingAnchor().constraintEqualToAnchor(root.leadingAnchor()),
            child->trailingAnchor().constraintEqualToAnchor(root.trailingAnchor()),
        });
    }
};

// Navigation delegate that records each callback as a string, with the error code appended for
// failures, so a test can compare both order and codes.
struct RecordingDelegate : NavigationDelegate {
    std::vector<std::string> calls;
    void didFinishNavigation(WebView&) override { calls.push_back("finish"); }
    void didFailNavigation(WebView&, const Error& e) override { calls.push_back("fail " + std::to_string(e.code)); }
    void didFailProvisionalNavigation(WebView&, const Error& e) override {
        calls.push_back("provisional " + std::to_string(e.code));
    }
};

} // namespace

TEST(NSViewController, LoadsOnceAndKeepsConstraintsInOrderOnTheCommonAncestor) {
    PinningController controller;
    EXPECT_FALSE(controller.isViewLoaded());
    NSView& root = *controller.view();
    // A second call must return the already loaded view without loading again, which didLoad == 1
    // confirms.
    controller.view();
    EXPECT_EQ(controller.didLoad, 1);
    EXPECT_EQ(root.frame(), Rect{});
    ASSERT_EQ(root.subviews().size(), 1u);
    EXPECT_EQ(controller.child->superview(), &root);
    EXPECT_FALSE(controller.child->translatesAutoresizingMaskIntoConstraints());

    // The four constraints are expected on root, the common ancestor of both items, in the order
    // they were activated.
    const auto& cs = root.constraints();
    ASSERT_EQ(cs.size(), 4u);
    const LayoutAttribute order[] = {LayoutAttribute::top, LayoutAttribute::bottom, LayoutAttribute::leading,
                                     LayoutAttribute::trailing};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(cs[i].firstItem, controller.child.get());
        EXPECT_EQ(cs[i].secondItem, &root);
        EXPECT_EQ(cs[i].firstAttribute, order[i]);
        EXPECT_EQ(cs[i].secondAttribute, order[i]);
        EXPECT_EQ(cs[i].constant, 0);
    }
    EXPECT_TRUE(root.pinsToEdges(*controller.child));

    // Moving the subview away takes its constraints along.
    NSView other;
    // Adding the child to another view takes it out of root, and root drops every constraint that
    // referred to it.
    other.addSubview(controller.child);
    EXPECT_TRUE(root.subviews().empty());
    EXPECT_TRUE(root.constraints().empty());
    EXPECT_FALSE(root.pinsToEdges(*controller.child));
}

TEST(NSViewController, ThreeEdgesOrAnOffsetIsNotPinned) {
    NSView root;
    auto child = std::make_shared<NSView>();
    root.addSubview(child);
    // All four edges are tied to root, but the leading one has a constant of 4, and pinsToEdges
    // must reject a nonzero offset.
    LayoutConstraint::activateConstraints({child->topAnchor().constraintEqualToAnchor(root.topAnchor()),
                                           child->bottomAnchor().constraintEqualToAnchor(root.bottomAnchor()),
                                           child->leadingAnchor().constraintEqualToAnchor(root.leadingAnchor(), 4),
                                           child->trailingAnchor().constraintEqualToAnchor(root.trailingAnchor())});
    EXPECT_FALSE(root.pinsToEdges(*child));
}

TEST(WebView, ConfigurationKeepsHandlersByScheme) {
    struct NullHandler : URLSchemeHandler {
        void startURLSchemeTask(WebView&, const std::shared_ptr<URLSchemeTask>&) override {}
        void stopURLSchemeTask(WebView&, const std::shared_ptr<URLSchemeTask>&) override {}
    };
    WebViewConfiguration configuration;
    // A new configuration starts with a persistent data store.
    EXPECT_TRUE(configuration.websiteDataStore().isPersistent());
    configuration.setWebsiteDataStore(WebsiteDataStore::nonPersistentDataStore());
    EXPECT_FALSE(configuration.websiteDataStore().isPersistent());
    auto first = std::make_shared<NullHandler>(), second = std::make_shared<NullHandler>();
    // A second handler for the same scheme replaces the first. Lookup is case-sensitive, so "QF"
    // finds nothing, and the map keeps a single entry.
    configuration.setURLSchemeHandler(first, "qf");
    configuration.setURLSchemeHandler(second, "qf");
    EXPECT_EQ(configuration.urlSchemeHandlerForURLScheme("qf"), second);
    EXPECT_EQ(configuration.urlSchemeHandlerForURLScheme("QF"), nullptr);
    EXPECT_EQ(configuration.urlSchemeHandlers().size(), 1u);
}

TEST(FakeWebView, RecordsRequestsAndReportsToALiveDelegateOnly) {
    FakeWebViewFactory factory;
    // install makes makeWebView use this factory. setWebViewFactory({}) uninstalls it again, while
    // the view already made stays listed in made().
    factory.install();
    WebViewConfiguration configuration;
    configuration.setWebsiteDataStore(WebsiteDataStore::nonPersistentDataStore());
    auto view = makeWebView(Rect{}, configuration);
    setWebViewFactory({});
    ASSERT_EQ(factory.made().size(), 1u);
    FakeWebView& fake = *factory.made()[0];
    EXPECT_EQ(view.get(), &fake);
    EXPECT_FALSE(fake.configuration().websiteDataStore().isPersistent());

    auto delegate = std::make_shared<RecordingDelegate>();
    fake.setNavigationDelegate(delegate);
    fake.setUnderPageBackgroundColor(NSColor::colorWithRed(0.094, 0.094, 0.102, 1.0));
    fake.loadHTMLString("<p>hi</p>", URL::fileURL("/docs", true));
    // events lists the calls made on the fake, in the order they were made.
    EXPECT_EQ(fake.events(), (std::vector<std::string>{"setUnderPageBackgroundColor", "loadHTMLString"}));
    ASSERT_EQ(fake.loads().size(), 1u);
    EXPECT_EQ(fake.loads()[0].html, "<p>hi</p>");
    EXPECT_EQ(fake.loads()[0].baseURL->path(), "/docs");
    EXPECT_EQ(*fake.underPageBackgroundColor(), NSColor::colorWithRed(0.094, 0.094, 0.102, 1.0));

    fake.reportFinish();
    fake.reportFailure(Error{"D", 7, {}});
    fake.reportProvisionalFailure(Error{"D", 8, {}});
    // Each report goes straight to the live delegate in call order: finish, then fail with code 7,
    // then provisional with code 8.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"finish", "fail 7", "provisional 8"}));

    // The web view does not keep its delegate.
    std::weak_ptr<RecordingDelegate> weak = delegate;
    // Once the only shared_ptr is reset the delegate expires, and navigationDelegate() returns
    // null, showing the view held it weakly.
    delegate.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(fake.navigationDelegate(), nullptr);
    fake.reportFinish(); // nobody to tell; no crash
}

TEST(ManualMainQueue, RunsByVirtualTimeThenSubmissionOrder) {
    ManualMainQueue queue;
    std::vector<std::string> ran;
    queue.asyncAfter(2s, [&] { ran.push_back("2s"); });
    queue.asyncAfter(1s, [&] { ran.push_back("1s-a"); });
    queue.async([&] {
        ran.push_back("now");
        queue.async([&] { ran.push_back("now-nested"); });
    });
    queue.asyncAfter(1s, [&] { ran.push_back("1s-b"); });
    // runUntilIdle runs only work that is due now, including work queued by that work, and returns
    // the count: 2 here, while the timed items wait.
    EXPECT_EQ(queue.runUntilIdle(), 2u);
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "now-nested"}));

    // Virtual time moves to 999 ms, and no item is due yet.
    EXPECT_EQ(queue.advance(999ms), 0u);
    Testing::ManualMainQueue::Duration seen{};
    queue.asyncAfter(1ms, [&] { seen = queue.now(); }); // due at 1000 ms, after the two 1 s items
    // At 1000 ms three items are due together and run in submission order: 1s-a, 1s-b, then the
    // item just queued, which records now() as 1000 ms.
    EXPECT_EQ(queue.advance(1ms), 3u);
    EXPECT_EQ(seen, 1000ms);
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "now-nested", "1s-a", "1s-b"}));
    // Only the 2 s item remains, and advancing another second runs it at 2000 ms.
    EXPECT_EQ(queue.pendingCount(), 1u);
    queue.advance(1s);
    EXPECT_EQ(ran.back(), "2s");
    EXPECT_EQ(queue.now(), 2000ms);
}

TEST(MainQueue, InstalledQueueTakesWorkFromAnyThread) {
    auto queue = std::make_shared<ManualMainQueue>();
    setMainQueue(queue);
    bool onMain = false;
    // Work submitted from another thread runs inside runUntilIdle on the test thread, which
    // isMainThread treats as main.
    std::thread([&] { mainQueue().async([&] { onMain = isMainThread(); }); }).join();
    EXPECT_EQ(queue->runUntilIdle(), 1u);
    EXPECT_TRUE(onMain);
    // Uninstalls the queue so that mainQueue() dies again in the last test.
    setMainQueue(nullptr);
}

TEST(MainThread, AssertionsStopOffTheMainThread) {
    EXPECT_TRUE(isMainThread());
    bool other = true;
    std::thread([&] { other = isMainThread(); }).join();
    EXPECT_FALSE(other);
    // Called off the main thread with a label, assertMainThread ends the process with a message
    // that includes that label.
    EXPECT_DEATH(std::thread([] { assertMainThread("loadView"); }).join(), "loadView must run on the main thread");
}

TEST(Fatal, UnimplementedInitializerNamesClassAndInitializer) {
    EXPECT_DEATH(unimplementedInitializer("QuenfoldQL.QLSchemeHandler", "init()"),
                 "Fatal error: Use of unimplemented initializer 'init\\(\\)' for class 'QuenfoldQL.QLSchemeHandler'");
    // These two die only while no queue or factory is installed, so they depend on every earlier
    // test uninstalling its own.
    EXPECT_DEATH(mainQueue(), "no main queue is installed");
    EXPECT_DEATH(makeWebView(Rect{}, WebViewConfiguration{}), "no web-view factory is installed");
}
