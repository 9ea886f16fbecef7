#pragma once
#include <string>

namespace kiosdeck::testing {

// A throw-away certificate authority and a server certificate it signed, all PEM.
struct TestPki {
  std::string ca_cert;
  std::string server_cert;  // for the IP address 127.0.0.1 (subject alternative name)
  std::string server_key;
};

// Made fresh with OpenSSL: EC P-256 keys, SHA-256 signatures, valid from a day ago for a year.
TestPki make_test_pki();

}  // namespace kiosdeck::testing
