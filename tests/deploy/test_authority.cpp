/*
 * Creates a short-lived certificate authority in memory with OpenSSL and issues server
 * certificates signed by it, written out as PEM. The constructor makes the key and the self-signed
 * certificate that issueServerCertificate() later signs with and writeCertificate() exports for
 * clients to trust. Names and extensions are set before X509_sign, because the signature covers
 * them.
 */
#include "deploy/test_authority.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace velmora::testing {
namespace {

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (!extension) throw std::runtime_error("bad certificate extension");
  // X509_add_ext stores a copy at the end of the list, so the extension made here still has to be
  // freed.
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

X509* newCertificate(EVP_PKEY* key, const std::string& commonName, long serial) {
  X509* cert = X509_new();
  // Versions count from zero: 2 means X.509 v3, the one that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Starting an hour back tolerates small clock differences; the end is 24 hours from now.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24);
  X509_set_pubkey(cert, key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  return cert;
}

template <typename Write>
void writePem(const std::filesystem::path& file, Write write) {
  FILE* out = std::fopen(file.c_str(), "w");
  if (!out || !write(out)) throw std::runtime_error("cannot write " + file.string());
  std::fclose(out);
}

}  // namespace

// Both free functions accept null, so a partly filled Keys can be destroyed.
struct TestAuthority::Keys {
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  ~Keys() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

TestAuthority::TestAuthority(const std::string& name) : keys_(std::make_unique<Keys>()) {
  keys_->key = EVP_EC_gen("P-256");
  keys_->cert = newCertificate(keys_->key, name, serial_++);
  X509_set_issuer_name(keys_->cert, X509_get_subject_name(keys_->cert));
  addExtension(keys_->cert, keys_->cert, NID_basic_constraints, "critical,CA:TRUE");
  addExtension(keys_->cert, keys_->cert, NID_key_usage, "critical,keyCertSign,cRLSign");
  // Hashes the public key already set; the "keyid:always" extension of issued certificates copies
  // this identifier and would fail without it.
  addExtension(keys_->cert, keys_->cert, NID_subject_key_identifier, "hash");
  X509_sign(keys_->cert, keys_->key, EVP_sha256());
}

// Defaulted here, where Keys is a complete type and can be deleted.
TestAuthority::~TestAuthority() = default;

void TestAuthority::writeCertificate(const std::filesystem::path& file) const {
  writePem(file, [&](FILE* out) { return PEM_write_X509(out, keys_->cert) == 1; });
}

void TestAuthority::issueServerCertificate(const std::string& ip,
                                           const std::filesystem::path& certificateFile,
                                           const std::filesystem::path& keyFile) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = newCertificate(key, ip, serial_++);
  X509_set_issuer_name(cert, X509_get_subject_name(keys_->cert));
  addExtension(cert, keys_->cert, NID_basic_constraints, "critical,CA:FALSE");
  addExtension(cert, keys_->cert, NID_key_usage, "critical,digitalSignature");
  addExtension(cert, keys_->cert, NID_ext_key_usage, "serverAuth");
  addExtension(cert, keys_->cert, NID_subject_alt_name, ("IP:" + ip).c_str());
  addExtension(cert, keys_->cert, NID_authority_key_identifier, "keyid:always");
  X509_sign(cert, keys_->key, EVP_sha256());
  writePem(certificateFile, [&](FILE* out) { return PEM_write_X509(out, cert) == 1; });
  writePem(keyFile, [&](FILE* out) {
    // No cipher is given, so the key is stored unencrypted and a server can load it without a
    // passphrase.
    return PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  });
  X509_free(cert);
  EVP_PKEY_free(key);
}

}  // namespace velmora::testing
