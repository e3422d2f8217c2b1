// Device services of the application's Java side: the application version, the mail composer,
// push registration and saving the screenshot. Each call looks its Java method up anew; when the
// Java side or the method is missing the call does nothing and returns its default.
#pragma once

#include <string>

namespace brask::plugin {

class PlatformSupport {
 public:
  // The application version text; "00.00.00" when the Java side cannot answer.
  static std::string appVer();
  // Opens the mail composer; Java receives count + 1.
  static void openMailer(const char* to, int count, const char* userId, const char* version, const char* extra);
  static void tokenRegister();
  static void screenShot();
};

}  // namespace brask::plugin
