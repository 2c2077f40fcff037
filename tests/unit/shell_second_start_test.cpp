// The second start's message: what any local process may write to the
// socket is decoded whole or dropped whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/second_start_message.hpp"

namespace pelk::shell {
namespace {

using namespace std::string_literals;

TEST(ShellSecondStart, MessagesDecodeWholeOrNotAtAll) {
  std::vector<std::string> argv{"pelk", "pelk://wheel?ring=jobs", "", "a\0b"s};
  std::string msg = encode_second_start("/home/dev", argv);
  auto back = decode_second_start(msg);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->first, "/home/dev");
  EXPECT_EQ(back->second, argv);

  const std::string malformed[] = {
      "",
      "PELK1\n",                      // no working folder
      "PELK2\n\x01\0\0\0/"s,          // another magic
      "PELK1\n\x02\0\0\0/"s,          // a length past the end
      "PELK1\n\x01\0\0\0/\x01\0"s,    // a cut length
      "PELK1\n\xff\xff\xff\xff/"s,    // a huge length
      msg.substr(0, msg.size() - 1),  // the last argument cut
  };
  for (const std::string& m : malformed) EXPECT_FALSE(decode_second_start(m)) << ::testing::PrintToString(m);
}

}  // namespace
}  // namespace pelk::shell
