// Local notifications scheduled by the application's Java side.
#pragma once

#include <string>

namespace brask::plugin {

class LocalNotification {
 public:
  // Schedules notification `id` showing `text` after `seconds`.
  static void show(std::string text, int seconds, int id);
  // Withdraws the pending notification `id`.
  static void cancel(int id);
};

}  // namespace brask::plugin
