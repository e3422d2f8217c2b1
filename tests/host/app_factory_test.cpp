// The application seam: a registered factory wins over the demo unless the demo is asked for, and
// the application gets the host's context when its constructor takes one.
#include <gtest/gtest.h>

#include "app_factory.h"
#include "demo_app.h"

namespace {

// Has no constructor that takes a context, so makeApplication has to build it without one.
class PlainApp : public engine::Application {
 public:
  bool applicationDidFinishLaunching() override { return true; }
  void applicationDidEnterBackground() override {}
  void applicationWillEnterForeground() override {}
};

class ContextApp : public PlainApp {
 public:
  // Copies the address out of the context, so the test can tell which context arrived.
  explicit ContextApp(const host::HostContext& c) : url(c.serverUrl) {}
  std::string url;
};

class AppFactoryTest : public ::testing::Test {
 protected:
  // The registration outlives a test, so it is cleared here to keep one test's factory out of the
  // next.
  void TearDown() override { host::registerApplicationFactory(nullptr); }
  host::HostContext context_{"http://127.0.0.1:1234/"};
};

TEST_F(AppFactoryTest, DemoWhenNothingIsRegistered) {
  host::registerApplicationFactory(nullptr);
  EXPECT_FALSE(host::hasRegisteredApplication());
  auto app = host::createApplication(context_);
  EXPECT_NE(dynamic_cast<host::DemoApplication*>(app.get()), nullptr);
}

TEST_F(AppFactoryTest, RegisteredApplicationUnlessTheDemoIsAskedFor) {
  host::registerApplicationFactory(&host::makeApplication<PlainApp>);
  EXPECT_TRUE(host::hasRegisteredApplication());
  {
    // The inner block destroys this application before the demo is created, so the two are never
    // alive together.
    auto app = host::createApplication(context_);
    EXPECT_NE(dynamic_cast<PlainApp*>(app.get()), nullptr);
  }
  // The second argument asks for the demo although a factory is still registered.
  auto demo = host::createApplication(context_, true);
  EXPECT_NE(dynamic_cast<host::DemoApplication*>(demo.get()), nullptr);
}

TEST_F(AppFactoryTest, ContextReachesApplicationsThatTakeIt) {
  host::registerApplicationFactory(&host::makeApplication<ContextApp>);
  auto app = host::createApplication(context_);
  auto* typed = dynamic_cast<ContextApp*>(app.get());
  // Stops the test here if the type is wrong, since the next line reads through the pointer.
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->url, "http://127.0.0.1:1234/");
}

}  // namespace
