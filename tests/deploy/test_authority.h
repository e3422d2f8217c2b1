// A certificate authority of a test's own and the server certificates it issues, for TLS on
// loopback with the client's certificate checks on. Everything is made fresh in memory and written
// as PEM files where the test says.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace velmora::testing {

class TestAuthority {
 public:
  // A new authority with a new key; `name` is its subject's common name.
  explicit TestAuthority(const std::string& name);
  ~TestAuthority();
  TestAuthority(const TestAuthority&) = delete;
  TestAuthority& operator=(const TestAuthority&) = delete;

  // The authority's certificate, the client's trust bundle.
  void writeCertificate(const std::filesystem::path& file) const;
  // A key and a certificate signed by this authority for the IP address `ip` (a server's name as
  // a client checks it), valid for a day.
  void issueServerCertificate(const std::string& ip, const std::filesystem::path& certificateFile,
                              const std::filesystem::path& keyFile);

 private:
  struct Keys;
  std::unique_ptr<Keys> keys_;
  long serial_ = 1;
};

}  // namespace velmora::testing
