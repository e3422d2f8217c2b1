// A fresh self-signed key and certificate for 127.0.0.1, in PEM, for TLS tests.
#pragma once

#include <string>

namespace velmora::testing {

struct KeyAndCertificate {
  std::string keyPem;
  std::string certPem;
};

KeyAndCertificate makeSelfSigned();

}  // namespace velmora::testing
