// The Facebook share dialog of the application's Java side.
#pragma once

namespace brask::plugin {

class FacebookSupport {
 public:
  // Only the text reaches the dialog; the picture path is not passed on.
  static void openFacebookDialog(const char* text, const char* image);
};

}  // namespace brask::plugin
