// What each of the two libraries adds to the common JNI_OnLoad (jni_entry.cpp): the phone's
// (phone_entry.cpp) and the desktop launcher's (desktop_entry.cpp).
#pragma once

#include <string>

namespace velmora::library {

// Called by JNI_OnLoad with the folder the library was loaded from (ending in '/'), after the
// activity's natives are bound.
void onLoaded(const std::string& folder);

}  // namespace velmora::library
