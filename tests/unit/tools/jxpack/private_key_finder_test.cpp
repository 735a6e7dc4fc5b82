#include "tools/jxpack/private_key_finder.h"

#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>

#include <vector>

#include "platform/linux/openssl/bio.h"

namespace {

using jxplatform::Bio;
using jxplatform::Key;

bool holdsKey(const std::string& content, std::size_t piece = std::string::npos) {
  jxpack::PrivateKeyFinder finder;
  for (std::size_t at = 0; at < content.size(); at += std::min(piece, content.size() - at)) {
    finder.add(content.data() + at, std::min(piece, content.size() - at));
  }
  return finder.found();
}

// What `write` writes.
template <typename Write>
std::string written(Write write) {
  const Bio memory(BIO_new(BIO_s_mem()));
  EXPECT_EQ(write(memory.get()), 1);
  return jxplatform::contentOf(memory.get());
}

std::string pem(EVP_PKEY* key, const EVP_CIPHER* cipher = nullptr) {
  return written([&](BIO* out) { return PEM_write_bio_PKCS8PrivateKey(out, key, cipher, "x", 1, nullptr, nullptr); });
}

std::string traditionalPem(EVP_PKEY* key) {
  return written(
      [&](BIO* out) { return PEM_write_bio_PrivateKey_traditional(out, key, nullptr, nullptr, 0, nullptr, nullptr); });
}

std::string keyStore(EVP_PKEY* key) {
  const std::unique_ptr<PKCS12, jxplatform::Freer<PKCS12_free>> store(
      PKCS12_create("x", nullptr, key, nullptr, nullptr, 0, 0, 0, 0, 0));
  return written([&](BIO* out) { return i2d_PKCS12_bio(out, store.get()); });
}

TEST(PrivateKeyFinder, KeysInEveryForm_AreFound) {
  const Key curve(EVP_EC_gen("P-256"));
  const Key rsa(EVP_RSA_gen(1024));
  for (EVP_PKEY* key : {curve.get(), rsa.get()}) {
    EXPECT_TRUE(holdsKey(pem(key)));
    EXPECT_TRUE(holdsKey(pem(key, EVP_aes_128_cbc())));
    EXPECT_TRUE(holdsKey(traditionalPem(key)));
    EXPECT_TRUE(holdsKey(written([&](BIO* out) { return i2d_PrivateKey_bio(out, key); })));
    EXPECT_TRUE(holdsKey(written([&](BIO* out) { return i2d_PKCS8PrivateKeyInfo_bio(out, key); })));
    EXPECT_TRUE(holdsKey(written(
        [&](BIO* out) { return i2d_PKCS8PrivateKey_bio(out, key, EVP_aes_128_cbc(), "x", 1, nullptr, nullptr); })));
    EXPECT_TRUE(holdsKey(keyStore(key)));
  }
}

TEST(PrivateKeyFinder, KeyAmidOtherText_IsFoundWhereverItIsSplit) {
  const Key key(EVP_EC_gen("P-256"));
  const std::string text = std::string(300, '#') + "\n" + pem(key.get()) + std::string(300, '#');
  for (std::size_t piece = 1; piece <= text.size(); ++piece) EXPECT_TRUE(holdsKey(text, piece)) << piece;
}

TEST(PrivateKeyFinder, KeyWithHeadersInAStringOrInPgp_IsFound) {
  const std::string content = "MIIEowIBAAKCAQEA";
  EXPECT_TRUE(holdsKey("-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\n"));
  EXPECT_TRUE(holdsKey(R"({"key": "-----BEGIN PRIVATE KEY-----\n)" + content + "\"}"));
  EXPECT_TRUE(holdsKey("-----BEGIN OPENSSH PRIVATE KEY-----\r\n" + content));
  EXPECT_TRUE(holdsKey("-----BEGIN PGP PRIVATE KEY BLOCK-----\n\n" + content));
}

TEST(PrivateKeyFinder, WhatIsNoKey_IsNotFound) {
  const Key key(EVP_EC_gen("P-256"));
  EXPECT_FALSE(holdsKey(""));
  EXPECT_FALSE(holdsKey("0"));
  EXPECT_FALSE(holdsKey(std::string("0\x03\x02\x01\x00", 5)));
  EXPECT_FALSE(holdsKey(written([&](BIO* out) { return PEM_write_bio_PUBKEY(out, key.get()); })));
  EXPECT_FALSE(holdsKey(written([&](BIO* out) { return i2d_PUBKEY_bio(out, key.get()); })));
  // Programs that read keys have the words.
  EXPECT_FALSE(holdsKey(std::string("-----BEGIN RSA PRIVATE KEY-----\n\0MIIEowIBAAKCAQEA", 49)));
  EXPECT_FALSE(holdsKey("-----BEGIN PRIVATE KEY-----\nMIIEowIBAAKCAQE"));
  EXPECT_FALSE(holdsKey("PRIVATE KEY-----\nMIIEowIBAAKCAQEA"));
  EXPECT_FALSE(holdsKey("-----BEGIN CERTIFICATE-----\nPRIVATE KEY-----\nMIIEowIBAAKCAQEA"));
  EXPECT_FALSE(holdsKey("-----BEGIN PRIVATE KEYS-----\nMIIEowIBAAKCAQEA"));
}

// A digest with its algorithm has the form of a key with a passphrase.
TEST(PrivateKeyFinder, ADigestInDer_IsNotFound) {
  const std::string digest =
      std::string("\x30\x31\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20", 19);
  EXPECT_FALSE(holdsKey(digest + std::string(32, 'x')));
}

TEST(PrivateKeyFinder, BytesBehindAKeyInDer_AreNoKey) {
  const Key key(EVP_EC_gen("P-256"));
  const std::string der = written([&](BIO* out) { return i2d_PrivateKey_bio(out, key.get()); });
  EXPECT_FALSE(holdsKey(der + "x"));
}

}  // namespace
