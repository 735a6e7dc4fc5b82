#include "platform/linux/jxapp/certificates.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "tests/unit/platform/jxapp/scratch.h"

namespace {

using jxinstall::archiveCertificates;

std::string pem(const std::string& text) {
  return "-----BEGIN CERTIFICATE-----\n" + text + "\n-----END CERTIFICATE-----\n";
}

// "name mode uid mtime: content" for each entry, as an independent reader finds them.
std::vector<std::string> entriesOf(const std::string& tar) {
  const std::unique_ptr<archive, int (*)(archive*)> reader(archive_read_new(), archive_read_free);
  archive_read_support_format_tar(reader.get());
  EXPECT_EQ(archive_read_open_memory(reader.get(), tar.data(), tar.size()), ARCHIVE_OK);
  std::vector<std::string> found;
  archive_entry* entry = nullptr;
  while (archive_read_next_header(reader.get(), &entry) == ARCHIVE_OK) {
    std::string content(static_cast<std::size_t>(archive_entry_size(entry)), '\0');
    EXPECT_EQ(archive_read_data(reader.get(), content.data(), content.size()), static_cast<la_ssize_t>(content.size()));
    found.push_back(std::string(archive_entry_pathname(entry)) + ' ' + std::to_string(archive_entry_perm(entry)) + ' ' +
                    std::to_string(archive_entry_uid(entry)) + ' ' + std::to_string(archive_entry_mtime(entry)) + ": " +
                    content);
  }
  return found;
}

TEST(CertificateArchive, HasTheCertificatesInTheOrderOfTheirNames) {
  const Scratch root;
  root.write("certs/b.pem", pem("B"));
  root.write("certs/a.pem", pem("A"));
  root.write("certs/C.pem", pem("C"));
  root.write("certs/readme.txt", pem("no"));
  root.write("certs/.pem", pem("no"));
  std::string tar;
  EXPECT_TRUE(archiveCertificates(root.path(), tar));
  EXPECT_EQ(entriesOf(tar), (std::vector<std::string>{"C.pem 420 0 0: " + pem("C"), "a.pem 420 0 0: " + pem("A"),
                                                      "b.pem 420 0 0: " + pem("B")}));
  EXPECT_EQ(tar.size() % 512, 0U);
}

TEST(CertificateArchive, SameCertificates_MakeTheSameBytes) {
  const Scratch one;
  const Scratch other;
  for (const char* name : {"a", "b", "c"}) one.write(std::string("certs/") + name + ".pem", pem(name));
  for (const char* name : {"c", "b", "a"}) other.write(std::string("certs/") + name + ".pem", pem(name));
  std::string oneTar;
  std::string otherTar;
  EXPECT_TRUE(archiveCertificates(one.path(), oneTar));
  EXPECT_TRUE(archiveCertificates(other.path(), otherTar));
  EXPECT_EQ(oneTar, otherTar);
}

TEST(CertificateArchive, NoFolder_IsAnEmptyArchive) {
  const Scratch root;
  std::string tar;
  EXPECT_TRUE(archiveCertificates(root.path(), tar));
  EXPECT_GE(tar.size(), 1024U);
  EXPECT_EQ(tar, std::string(tar.size(), '\0'));
}

TEST(CertificateArchive, PrivateKeys_AreLeftOut) {
  const Scratch root;
  root.write("certs/both.pem", pem("A") + "-----BEGIN EC PRIVATE KEY-----\nx\n-----END EC PRIVATE KEY-----\n");
  root.write("certs/key.pem", "-----BEGIN PRIVATE KEY-----\nx\n-----END PRIVATE KEY-----\n");
  root.write("certs/locked.pem", "-----BEGIN ENCRYPTED PRIVATE KEY-----\n" + pem("A"));
  root.write("certs/good.pem", pem("G"));
  std::string tar;
  EXPECT_TRUE(archiveCertificates(root.path(), tar));
  EXPECT_EQ(entriesOf(tar), std::vector<std::string>{"good.pem 420 0 0: " + pem("G")});
}

TEST(CertificateArchive, WhatIsNoFile_IsLeftOut) {
  const Scratch root;
  root.write("certs/folder.pem/x", "");
  ASSERT_EQ(mkfifo((root.path() + "/certs/pipe.pem").c_str(), 0600), 0);
  std::string tar;
  EXPECT_TRUE(archiveCertificates(root.path(), tar));
  EXPECT_TRUE(entriesOf(tar).empty());
}

TEST(CertificateArchive, UnreadableCertificate_LeavesTheOthersAndFails) {
  const Scratch root;
  root.write("certs/b.pem", pem("B"));
  ASSERT_EQ(symlink("nowhere", (root.path() + "/certs/a.pem").c_str()), 0);
  std::string tar;
  EXPECT_FALSE(archiveCertificates(root.path(), tar));
  EXPECT_EQ(entriesOf(tar), std::vector<std::string>{"b.pem 420 0 0: " + pem("B")});
}

TEST(CertificateArchive, FolderThatIsNone_Fails) {
  const Scratch root;
  root.write("certs", "");
  std::string tar;
  EXPECT_FALSE(archiveCertificates(root.path(), tar));
}

}  // namespace
