#include "tools/jxpush/http/address.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tools/jxpush/common/problem.h"

using namespace jxpush;

namespace {

struct Case {
  const char* target;
  const char* host;
  int port;
  const char* field;
};

void expectRefused(const std::string& target, const std::string& reason) {
  try {
    const HttpAddress address = parseHttpAddress(target);
    ADD_FAILURE() << target << " is read as " << address.host << " port " << address.port;
  } catch (const Problem& problem) {
    EXPECT_EQ(ExitCode::kUsage, problem.code());
    EXPECT_STREQ((target + ": " + reason).c_str(), problem.what());
  }
}

}  // namespace

TEST(HttpAddress, WellFormed_IsSplit) {
  for (const Case& expected :
       {Case{"http://host", "host", 6370, "host:6370"}, Case{"http://host/", "host", 6370, "host:6370"},
        Case{"HTTP://Host:80", "Host", 80, "Host:80"},
        Case{"http://192.168.1.5:65535/", "192.168.1.5", 65535, "192.168.1.5:65535"},
        Case{"http://my_host-1.example:00080", "my_host-1.example", 80, "my_host-1.example:80"},
        Case{"http://[::1]", "::1", 6370, "[::1]:6370"}, Case{"http://[::1]:1", "::1", 1, "[::1]:1"},
        Case{"http://[::ffff:1.2.3.4]:8080/", "::ffff:1.2.3.4", 8080, "[::ffff:1.2.3.4]:8080"},
        Case{"http://[fe80::1%eth0]", "fe80::1%eth0", 6370, "[fe80::1]:6370"},
        Case{"http://[fe80::1%25eth0]:99", "fe80::1%eth0", 99, "[fe80::1]:99"},
        Case{"http://[fe80::1%25]", "fe80::1%25", 6370, "[fe80::1]:6370"}}) {
    const HttpAddress address = parseHttpAddress(expected.target);
    EXPECT_EQ(expected.host, address.host) << expected.target;
    EXPECT_EQ(expected.port, address.port) << expected.target;
    EXPECT_EQ(expected.field, address.hostField) << expected.target;
    EXPECT_EQ("http://" + address.hostField, address.text());
  }
}

TEST(HttpAddress, Malformed_IsRefusedWithItsReason) {
  const std::pair<const char*, std::vector<std::string>> kinds[] = {
      {"expected http://HOST[:PORT]", {"http:", "http:host", "http:/host"}},
      {"a terminal does not speak https", {"https://host", "https:", "HTTPS://host"}},
      {"the host is missing", {"http://", "http:///", "http://:6370"}},
      {"the port is missing", {"http://host:", "http://[::1]:"}},
      {"the port is a number from 1 to 65535",
       {"http://host:0", "http://host:65536", "http://host:123456", "http://host:x", "http://host:-1", "http://host:+1",
        "http://host: 80", "http://h\r\nX: y"}},
      {"an IPv6 address stands in brackets", {"http://host:80:80", "http://::1", "http://fe80::1:80", "http://[::1"}},
      {"what is in brackets is no IPv6 address", {"http://[]", "http://[host]", "http://[1.2.3.4]", "http://[::1]]"}},
      {"the zone is malformed", {"http://[::1%]", "http://[::1%a b]"}},
      {"a path is not wanted, only http://HOST[:PORT]",
       {"http://host/upload", "http://host?x", "http://host#x", "http://host//", "http://[::1%e/h]"}},
      {"a terminal asks for no user", {"http://user@host", "http://user:secret@host"}},
      {"the host is malformed",
       {"http://::1]", "http://[::1]x", "http://x[::1]", "http://ho st", "http://h%41", "http://h\xC3\xB6st",
        "http://host\\x", "http://" + std::string(254, 'a'), std::string("http://a\0b", 10)}}};
  for (const auto& [reason, targets] : kinds) {
    for (const std::string& target : targets) expectRefused(target, reason);
  }
  EXPECT_EQ(std::string(253, 'a'), parseHttpAddress("http://" + std::string(253, 'a')).host);
}

TEST(IsHttpTarget, LooksAtTheScheme) {
  EXPECT_TRUE(isHttpTarget("http://host"));
  EXPECT_TRUE(isHttpTarget("HTTPS://host"));
  EXPECT_TRUE(isHttpTarget("http:"));
  EXPECT_FALSE(isHttpTarget("http"));
  EXPECT_FALSE(isHttpTarget("serial:/dev/ttyS0"));
  EXPECT_FALSE(isHttpTarget(""));
}
