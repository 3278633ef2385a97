#include <gtest/gtest.h>

#include <QFile>
#include <chrono>
#include <filesystem>
#include <future>
#include <nlohmann/json.hpp>
#include <vector>

#include "ClaudeCredentials.h"
#include "TestSandbox.h"
#include "UsageParseError.h"

using json = nlohmann::json;

namespace {

const std::string kFixtureToken = "sk-ant-oat01-REDACTED-ACCESS-TOKEN";

}  // namespace

TEST(ClaudeCredentialsParseTest, ReadsClaudeCodesDocumentIgnoringOtherMembers) {
  const auto credentials = ClaudeCredentials::parse(fixture("claude-credentials.json"));
  EXPECT_EQ(credentials.accessToken, kFixtureToken);
  EXPECT_EQ(credentials.subscriptionType, "max");

  // Unknown members of any type at both levels, and no trimming or case change of values.
  const auto extra = ClaudeCredentials::parse(
      R"({"mcpOAuth":{"x":[1,2]},"claudeAiOauth":{"accessToken":" Tok ","subscriptionType":"Pro",)"
      R"("expiresAt":1,"scopes":null,"nested":{"accessToken":""}},"version":3})"
      "\n");
  EXPECT_EQ(extra.accessToken, " Tok ");
  EXPECT_EQ(extra.subscriptionType, "Pro");
}

TEST(ClaudeCredentialsParseTest, SubscriptionTypeIsOptional) {
  EXPECT_EQ(ClaudeCredentials::parse(R"({"claudeAiOauth":{"accessToken":"t"}})").subscriptionType, std::nullopt);
  EXPECT_EQ(
      ClaudeCredentials::parse(R"({"claudeAiOauth":{"accessToken":"t","subscriptionType":null}})").subscriptionType,
      std::nullopt);
}

TEST(ClaudeCredentialsParseTest, EmptyTokenIsInvalid) {
  EXPECT_THROW(ClaudeCredentials::parse(R"({"claudeAiOauth":{"accessToken":"","subscriptionType":"max"}})"),
               UsageParseError::invalidResponse);
}

TEST(ClaudeCredentialsParseTest, WrongShapesAreDecodingErrors) {
  for (const char* text : {
           R"({})",
           R"({"claudeAiOauth":null})",
           R"({"claudeAiOauth":{"subscriptionType":"max"}})",
           R"({"claudeAiOauth":{"accessToken":42}})",
           R"({"claudeAiOauth":{"accessToken":null}})",
           R"({"claudeAiOauth":{"accessToken":"t","subscriptionType":7}})",
           R"({"claudeAiOauth":["accessToken","t"]})",
           R"([{"claudeAiOauth":{"accessToken":"t"}}])",
           "",
           "not json",
           R"({"claudeAiOauth":{"accessToken":"t"}} trailing)",
       }) {
    EXPECT_THROW(ClaudeCredentials::parse(text), json::exception) << text;
  }
}

TEST(ClaudeCredentialsParseTest, DecodingErrorDoesNotQuoteTheToken) {
  const QByteArray truncated = R"({"claudeAiOauth":{"accessToken":"sk-ant-oat01-SECRETSECRET)";
  try {
    ClaudeCredentials::parse(truncated);
    FAIL() << "expected a decoding error";
  } catch (const json::parse_error& error) {
    EXPECT_EQ(std::string(error.what()).find("SECRETSECRET"), std::string::npos) << error.what();
  }
}

class ClaudeKeychainTest : public SandboxedTest {
 protected:
  // Writes an executable shell script standing in for the keychain tool.
  std::string fakeTool(const std::string& name, const std::string& body) {
    const auto path = sandbox.writeFile("bin/" + name, QByteArray::fromStdString("#!/bin/sh\n" + body + "\n"));
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path.string();
  }
};

TEST_F(ClaudeKeychainTest, MissingItemGivesNoValue) {
  const auto tool = fakeTool("security", "echo 'security: SecKeychainSearchCopyNext: not found' >&2\nexit 44");
  EXPECT_EQ(ClaudeCredentials::readKeychain(tool), std::nullopt);
}

TEST_F(ClaudeKeychainTest, SuccessReturnsStandardOutputOnlyAndPassesTheLookupArguments) {
  const auto argsFile = sandbox.path("args.txt").string();
  const auto tool = fakeTool("security", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + argsFile +
                                             "'\n"
                                             "echo noise >&2\n"
                                             "printf '%s\\n' '{\"claudeAiOauth\":{\"accessToken\":\"tok\"}}'\n"
                                             "exit 0");
  const auto output = ClaudeCredentials::readKeychain(tool);
  ASSERT_TRUE(output);
  EXPECT_EQ(*output, QByteArray("{\"claudeAiOauth\":{\"accessToken\":\"tok\"}}\n"));
  EXPECT_EQ(ClaudeCredentials::parse(*output).accessToken, "tok");

  QFile args(QString::fromStdString(argsFile));
  ASSERT_TRUE(args.open(QIODevice::ReadOnly));
  EXPECT_EQ(args.readAll(), QByteArray("find-generic-password\n-s\nClaude Code-credentials\n-w\n"));
}

TEST_F(ClaudeKeychainTest, OtherExitStatusesAndSignalsAreInvalid) {
  EXPECT_THROW(ClaudeCredentials::readKeychain(fakeTool("status1", "echo '{\"claudeAiOauth\":{}}'\nexit 1")),
               UsageParseError::invalidResponse);
  EXPECT_THROW(ClaudeCredentials::readKeychain(fakeTool("status2", "exit 2")), UsageParseError::invalidResponse);
  EXPECT_THROW(ClaudeCredentials::readKeychain(fakeTool("signalled", "echo partial\nkill -TERM $$")),
               UsageParseError::invalidResponse);
}

TEST_F(ClaudeKeychainTest, HangingToolIsKilledAfterFiveSeconds) {
  // The script's own child keeps the output pipe open too; it must not hold up the read.
  const auto tool = fakeTool("hang", "echo started\nsleep 60\nexit 0");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(ClaudeCredentials::readKeychain(tool), UsageParseError::invalidResponse);
  // Far below the child's 60 s: the read did not wait for the child to end on its own.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

TEST_F(ClaudeKeychainTest, LaunchFailuresAreReportedAsSuch) {
  EXPECT_THROW(ClaudeCredentials::readKeychain(sandbox.path("bin/absent").string()), ClaudeCredentials::LaunchError);
  const auto notExecutable = sandbox.writeFile("bin/plain", "#!/bin/sh\nexit 0\n");
  EXPECT_THROW(ClaudeCredentials::readKeychain(notExecutable.string()), ClaudeCredentials::LaunchError);
}

TEST_F(ClaudeKeychainTest, ConcurrentReadsKeepTheirOwnOutput) {
  std::vector<std::future<std::optional<QByteArray>>> reads;
  for (int i = 0; i < 6; ++i) {
    const auto tool = fakeTool("tool" + std::to_string(i), "printf 'secret-" + std::to_string(i) + "'");
    reads.push_back(std::async(std::launch::async, [tool] { return ClaudeCredentials::readKeychain(tool); }));
  }
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(reads[i].get(), QByteArray::fromStdString("secret-" + std::to_string(i)));
  }
}

using ClaudeCredentialsFileTest = SandboxedTest;

TEST_F(ClaudeCredentialsFileTest, ReadsFromTheHomeFolderByDefault) {
  EXPECT_EQ(ClaudeCredentials::readCredentialsFile(), std::nullopt);
  sandbox.writeFile(".claude/.credentials.json", fixture("claude-credentials.json"));
  const auto bytes = ClaudeCredentials::readCredentialsFile();
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, fixture("claude-credentials.json"));
  EXPECT_EQ(ClaudeCredentials::readDefault(), bytes);
}

TEST_F(ClaudeCredentialsFileTest, ConfigDirReplacesTheHomeFolder) {
  sandbox.writeFile(".claude/.credentials.json", "home");
  sandbox.setEnv("CLAUDE_CONFIG_DIR", QFile::encodeName(QString::fromStdString(sandbox.path("alt").string())));
  EXPECT_EQ(ClaudeCredentials::readCredentialsFile(), std::nullopt);
  sandbox.writeFile("alt/.credentials.json", "alt");
  EXPECT_EQ(ClaudeCredentials::readCredentialsFile(), QByteArray("alt"));
}

TEST_F(ClaudeCredentialsFileTest, UnreadableFileThrows) {
  std::filesystem::create_directories(sandbox.path(".claude/.credentials.json"));
  EXPECT_THROW(ClaudeCredentials::readCredentialsFile(), std::system_error);
}
