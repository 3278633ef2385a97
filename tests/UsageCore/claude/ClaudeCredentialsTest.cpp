#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "TestSandbox.h"
#include "claude/ClaudeCredentials.h"
#include "model/UsageParseError.h"

using json = nlohmann::json;

namespace {

// A document nested `depth` arrays deep inside an otherwise valid credentials object.
QByteArray nestedCredentials(int depth) {
  return R"({"claudeAiOauth":{"accessToken":"t","x":)" + QByteArray(depth, '[') + QByteArray(depth, ']') + "}}";
}

}  // namespace

TEST(ClaudeCredentialsParseTest, ReadsTokenAndPlanIgnoringOtherMembers) {
  // Values are taken as they are, without trimming or case changes.
  const std::tuple<QByteArray, std::string, std::optional<std::string>> cases[] = {
      {fixture("claude-credentials.json"), "sk-ant-oat01-REDACTED-ACCESS-TOKEN", "max"},
      {R"({"mcpOAuth":{"x":[1]},"claudeAiOauth":{"accessToken":" Tok ","subscriptionType":"Pro","scopes":null}})",
       " Tok ", "Pro"},
      {R"({"claudeAiOauth":{"accessToken":"t","subscriptionType":null}})", "t", std::nullopt},
      {nestedCredentials(40), "t", std::nullopt},
  };
  for (const auto& [text, token, plan] : cases) {
    const auto parsed = ClaudeCredentials::parse(text);
    ASSERT_TRUE(parsed) << text.toStdString();
    EXPECT_EQ(parsed->accessToken, token);
    EXPECT_EQ(parsed->subscriptionType, plan);
  }
  // Only other logins (MCP servers) mean no Claude login at all.
  for (const char* text : {"{}", R"({"mcpOAuth":{"server|1":{"accessToken":"m"}}})"}) {
    EXPECT_EQ(ClaudeCredentials::parse(text), std::nullopt) << text;
  }
}

TEST(ClaudeCredentialsParseTest, WrongShapesAreErrorsThatDoNotQuoteTheToken) {
  for (const char* text :
       {"", R"({"claudeAiOauth":{"subscriptionType":"max"}})", R"({"claudeAiOauth":{"accessToken":42}})",
        R"([{"claudeAiOauth":{"accessToken":"t"}}])", R"({"claudeAiOauth":{"accessToken":"t"}} x)"}) {
    EXPECT_THROW(ClaudeCredentials::parse(text), json::exception) << text;
  }
  EXPECT_THROW(ClaudeCredentials::parse(R"({"claudeAiOauth":{"accessToken":""}})"), UsageParseError::invalidResponse);
  // Deep enough to exhaust the stack of anything that walks it recursively.
  EXPECT_THROW(ClaudeCredentials::parse(nestedCredentials(200000)), UsageParseError::invalidResponse);
  EXPECT_THAT([] { ClaudeCredentials::parse(R"({"claudeAiOauth":{"accessToken":"sk-ant-oat01-SECRETSECRET)"); },
              testing::ThrowsMessage<json::parse_error>(testing::Not(testing::HasSubstr("SECRETSECRET"))));
}

using ClaudeCredentialsReadTest = SandboxedTest;

// The keychain tool: its standard output on success, nothing when the item is missing, an error otherwise.
TEST_F(ClaudeCredentialsReadTest, KeychainToolOutputAndExitStatus) {
  const auto tool = [&](const std::string& name, const std::string& body) {
    const auto path = sandbox.writeFile("bin/" + name, QByteArray::fromStdString("#!/bin/sh\n" + body + "\n"));
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path.string();
  };
  const auto args = sandbox.path("args.txt").string();
  EXPECT_EQ(ClaudeCredentials::readKeychain(
                tool("ok", "printf '%s\\n' \"$@\" > '" + args + "'\necho noise >&2\nprintf 'secret\\n'")),
            QByteArray("secret\n"));
  QFile written(QString::fromStdString(args));
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), QByteArray("find-generic-password\n-s\nClaude Code-credentials\n-w\n"));
  EXPECT_EQ(ClaudeCredentials::readKeychain(tool("missing", "exit 44")), std::nullopt);
  EXPECT_THROW(ClaudeCredentials::readKeychain(tool("failing", "echo '{\"claudeAiOauth\":{}}'\nexit 1")),
               UsageParseError::invalidResponse);
}

TEST_F(ClaudeCredentialsReadTest, HomeFolderOrConfigDirRegularFilesOnly) {
  EXPECT_EQ(ClaudeCredentials::readCredentialsFile(), std::nullopt);
  sandbox.writeFile(".claude/.credentials.json", "home");
  EXPECT_EQ(ClaudeCredentials::readDefault(), QByteArray("home"));

  sandbox.setEnv("CLAUDE_CONFIG_DIR", QFile::encodeName(QString::fromStdString(sandbox.path("alt").string())));
  EXPECT_EQ(ClaudeCredentials::readCredentialsFile(), std::nullopt);
  sandbox.writeFile("alt/.credentials.json", "alt");
  EXPECT_EQ(ClaudeCredentials::readCredentialsFile(), QByteArray("alt"));

  // Only regular files of a sane size are read, and nothing blocks.
  const auto file = sandbox.path("alt/.credentials.json");
  const std::pair<const char*, std::function<void()>> kinds[] = {
      {"fifo", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},  // nobody writes: a read would block
      {"over 4 MiB",
       [&] {
         sandbox.writeFile("alt/.credentials.json", "{}");
         std::filesystem::resize_file(file, 4 * 1024 * 1024 + 1);
       }},
  };
  for (const auto& [kind, make] : kinds) {
    std::filesystem::remove_all(file);
    make();
    EXPECT_THROW(ClaudeCredentials::readCredentialsFile(), std::system_error) << kind;
  }
}
