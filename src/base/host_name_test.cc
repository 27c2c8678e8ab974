/*
 * Feeds texts to IsHostNameOrIpAddress and checks that each is accepted or refused whole. The
 * length limits are tried from both sides: 63 and 64 bytes for a label, 253 and 254 for a name.
 */
#include "base/host_name.h"

#include <gtest/gtest.h>

#include <string>

namespace pr {
namespace {

TEST(HostNameTest, NamesAndAddressesThatAreTakenWhole) {
  const std::string label63(63, 'a');
  // Three labels of 63, three dots and 61 more bytes: 189 + 3 + 61 = 253.
  const std::string name253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'b');
  for (const std::string& ok :
       {std::string("localhost"), std::string("api.internal.test"),
        std::string("api.internal.test."), std::string("my_host-1.example"),
        std::string("-odd-.example"), std::string("xn--bcher-kva.example"), std::string("10.0.0.1"),
        std::string("::1"), std::string("fe80::1:2"), std::string("::ffff:10.0.0.1"), label63,
        name253, name253 + "."}) {
    SCOPED_TRACE(ok);
    EXPECT_TRUE(IsHostNameOrIpAddress(ok));
  }
}

TEST(HostNameTest, EverythingElseIsRefused) {
  const std::string label64(64, 'a');
  // One byte over the limit, 189 + 3 + 62 = 254, with no label above 63, so only the total length
  // can refuse it.
  const std::string name254 = std::string(63, 'a') + "." + std::string(63, 'a') + "." +
                              std::string(63, 'a') + "." + std::string(62, 'b');
  // The explicit lengths 18 and 9 keep the NUL bytes in the text, where a plain C string would
  // end. The literal with \xbc is split because the "c" of "cher" would be read as another hex
  // digit.
  for (const std::string& bad : {std::string(""),
                                 std::string("."),
                                 std::string("a..b"),
                                 std::string(".a"),
                                 std::string("a.."),
                                 std::string("api.test\0evil.test", 18),
                                 std::string("10.0.0.1\0", 9),
                                 std::string("api test"),
                                 std::string(" api.test"),
                                 std::string("api.test\r\nX: y"),
                                 std::string("api\t.test"),
                                 std::string("api\x01"),
                                 std::string("api\x7f"),
                                 std::string("b\xc3\xbc") + "cher.example",
                                 std::string("[::1]"),
                                 std::string("fe80::1%eth0"),
                                 std::string("api.test:6443"),
                                 std::string("*.example"),
                                 std::string("user@api.test"),
                                 std::string("api/test"),
                                 label64,
                                 name254}) {
    // PrintToString makes NUL and control bytes readable in the trace.
    SCOPED_TRACE(testing::PrintToString(bad));
    EXPECT_FALSE(IsHostNameOrIpAddress(bad));
  }
}

}  // namespace
}  // namespace pr
