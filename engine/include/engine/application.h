// The application's hooks. The host creates one Application (the game's), calls its hooks at the
// moments of the process's life, and drives Director::tick at the frame interval.
#pragma once

namespace engine {

struct SurfaceAttributes {
  int red = 8, green = 8, blue = 8, alpha = 8, depth = 24, stencil = 8;
};

class Application {
 public:
  Application();
  virtual ~Application();
  static Application* instance();

  // Before the drawing surface is created: the attributes the game wants.
  virtual void initGLContextAttrs() {}
  virtual bool applicationDidFinishLaunching() = 0;
  virtual void applicationDidEnterBackground() = 0;
  virtual void applicationWillEnterForeground() = 0;

  static void setSurfaceAttributes(const SurfaceAttributes& a) { attrs_ = a; }
  static SurfaceAttributes getSurfaceAttributes() { return attrs_; }

 private:
  static inline SurfaceAttributes attrs_{};
};

}  // namespace engine
