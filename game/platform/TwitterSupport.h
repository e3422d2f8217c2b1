// The tweet dialog of the application's Java side.
#pragma once

namespace brask::plugin {

class TwitterSupport {
 public:
  // Only the text reaches the dialog; the picture path is not passed on.
  static void openTweetDialog(const char* text, const char* image);
};

}  // namespace brask::plugin
