#include "tools/jxpush/http/address.h"

#include <gtest/gtest.h>

#include "tools/jxpush/common/problem.h"

using namespace jxpush;

namespace {

struct Case {
  const char* target;
  const char* host;
  int port;
  const char* field;
};

void expectRefused(const std::string& target) {
  try {
    const HttpAddress address = parseHttpAddress(target);
    ADD_FAILURE() << target << " is read as " << address.host << " port " << address.port;
  } catch (const Problem& problem) {
    EXPECT_EQ(ExitCode::kUsage, problem.code());
    EXPECT_EQ(0U, std::string(problem.what()).find("--to http")) << problem.what();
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

TEST(HttpAddress, Malformed_IsRefused) {
  for (const std::string target : {"http://",
                                   "http:///",
                                   "http:",
                                   "http:host",
                                   "http:/host",
                                   "https://host",
                                   "https:",
                                   "http://:6370",
                                   "http://host:",
                                   "http://host:0",
                                   "http://host:65536",
                                   "http://host:123456",
                                   "http://host:x",
                                   "http://host:-1",
                                   "http://host:+1",
                                   "http://host: 80",
                                   "http://host:80:80",
                                   "http://::1",
                                   "http://fe80::1:80",
                                   "http://[::1",
                                   "http://::1]",
                                   "http://[]",
                                   "http://[host]",
                                   "http://[1.2.3.4]",
                                   "http://[::1]x",
                                   "http://[::1]:",
                                   "http://x[::1]",
                                   "http://[::1]]",
                                   "http://[::1%]",
                                   "http://[::1%a b]",
                                   "http://[::1%e/h]",
                                   "http://host/upload",
                                   "http://host?x",
                                   "http://host#x",
                                   "http://host//",
                                   "http://user@host",
                                   "http://user:secret@host",
                                   "http://ho st",
                                   "http://h\r\nX: y",
                                   "http://h%41",
                                   "http://h\xC3\xB6st",
                                   "http://host\\x",
                                   "http://"}) {
    expectRefused(target);
  }
  expectRefused("http://" + std::string(254, 'a'));
  expectRefused(std::string("http://a\0b", 10));
}

TEST(IsHttpTarget, LooksAtTheScheme) {
  EXPECT_TRUE(isHttpTarget("http://host"));
  EXPECT_TRUE(isHttpTarget("HTTPS://host"));
  EXPECT_TRUE(isHttpTarget("http:"));
  EXPECT_FALSE(isHttpTarget("http"));
  EXPECT_FALSE(isHttpTarget("serial:/dev/ttyS0"));
  EXPECT_FALSE(isHttpTarget(""));
}
