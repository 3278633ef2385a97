#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QtConcurrent>

#include "ClaudeUsageProvider.h"
#include "EventLoop.h"
#include "HttpTestServer.h"
#include "ISO8601.h"
#include "TestSandbox.h"

namespace {

using namespace std::chrono_literals;

const std::string kToken = "sk-ant-oat01-TEST-7f3a9c2e51b84d06";
const QByteArray kCredentials =
    QByteArray::fromStdString(R"({"claudeAiOauth":{"accessToken":")" + kToken +
                              R"(","refreshToken":"sk-ant-ort01-x","subscriptionType":"pro"}})" + "\n");

const std::string kLoginExpired = "Claude 로그인이 만료됐어요. Claude Code를 한 번 실행해 로그인을 갱신하세요";
const std::string kNetwork = "Claude 사용량에 연결할 수 없어요. 네트워크를 확인하고 새로고침하세요";
const std::string kCredentialsMessage =
    "Claude 자격증명 또는 사용량을 읽을 수 없어요. Claude Code 로그인 상태를 확인하세요";

std::string httpMessage(const std::string& code) {
  return "Claude 사용량을 조회할 수 없어요 (HTTP " + code + "). 잠시 후 새로고침하세요";
}

std::string messageOf(const ServiceUsage& usage) { return usage.status.message; }

// Collects Qt's messages and everything written to standard error while alive.
class OutputCapture {
 public:
  OutputCapture() : m_file(QDir::tempPath() + "/quotabox-stderr-XXXXXX") {
    m_file.open();
    std::fflush(stderr);
    m_savedStderr = ::dup(STDERR_FILENO);
    ::dup2(m_file.handle(), STDERR_FILENO);
    messages().clear();
    m_previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { messages() += text.toUtf8() + '\n'; });
  }
  ~OutputCapture() { restore(); }

  QByteArray text() {
    restore();
    m_file.seek(0);
    return m_file.readAll() + messages();
  }

 private:
  static QByteArray& messages() {
    static QByteArray collected;
    return collected;
  }
  void restore() {
    if (m_savedStderr < 0) return;
    std::fflush(stderr);
    ::dup2(m_savedStderr, STDERR_FILENO);
    ::close(m_savedStderr);
    m_savedStderr = -1;
    qInstallMessageHandler(m_previous);
  }

  QTemporaryFile m_file;
  int m_savedStderr = -1;
  QtMessageHandler m_previous = nullptr;
};

}  // namespace

// The provider against a loopback server, through the real transfer.
class ClaudeUsageProviderTest : public SandboxedTest {
 protected:
  void SetUp() override {
    sandbox.setEnv("QUOTABOX_CLAUDE_USAGE_URL", server.url("/api/oauth/usage").toUtf8());
    provider.credentials = [] { return std::optional<QByteArray>(kCredentials); };
  }

  // Runs fetch() on a worker thread while this thread serves the requests.
  ServiceUsage fetch() {
    return awaitFuture(QtConcurrent::run([this] { return provider.fetch({}); }), 30s);
  }

  HttpTestServer server;
  ClaudeUsageProvider provider;
};

TEST_F(ClaudeUsageProviderTest, AnswersOfTodayBecomeWindows) {
  server.respondWith(HttpTestResponse::json(200, fixture("claude-usage-basic.json")));
  auto usage = fetch();
  ASSERT_TRUE(usage.status.isOk()) << messageOf(usage);
  EXPECT_EQ(usage.planName, "pro");
  ASSERT_EQ(usage.windows.size(), 3u);
  EXPECT_EQ(usage.windows[0].id, "five_hour");
  EXPECT_DOUBLE_EQ(usage.windows[0].usedPercent, 37);

  server.respondWith(HttpTestResponse::json(200, fixture("claude-usage-with-limits.json")));
  usage = fetch();
  ASSERT_TRUE(usage.status.isOk()) << messageOf(usage);
  ASSERT_EQ(usage.windows.size(), 3u);
  EXPECT_EQ(usage.windows[2].label, "주간 (Fable)");
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(ClaudeUsageProviderTest, RequestCarriesTheThreeHeadersInOrder) {
  server.respondWith(HttpTestResponse::json(200, fixture("claude-usage-basic.json")));
  ASSERT_TRUE(fetch().status.isOk());
  ASSERT_EQ(server.requests().size(), 1u);
  const HttpTestRequest& request = server.requests()[0];
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/api/oauth/usage");
  EXPECT_EQ(request.header("Authorization"), std::vector<QByteArray>{QByteArray::fromStdString("Bearer " + kToken)});
  EXPECT_EQ(request.header("anthropic-beta"), std::vector<QByteArray>{"oauth-2025-04-20"});
  EXPECT_EQ(request.header("Accept"), std::vector<QByteArray>{"application/json"});

  std::vector<QByteArray> ours;
  for (const auto& [name, value] : request.headers) {
    if (name == "Authorization" || name == "anthropic-beta" || name == "Accept") ours.push_back(name);
  }
  EXPECT_EQ(ours, (std::vector<QByteArray>{"Authorization", "anthropic-beta", "Accept"}));
  // Nothing of ours beyond those: no content type, cookies or cache directives.
  for (const char* absent : {"Content-Type", "Cookie", "Cache-Control", "Pragma"}) {
    EXPECT_TRUE(request.header(absent).empty()) << absent;
  }
}

TEST_F(ClaudeUsageProviderTest, FailureStatusesBecomeTheirMessages) {
  server.respondWith(HttpTestResponse::json(401, R"({"type":"error"})"));
  EXPECT_EQ(messageOf(fetch()), kLoginExpired);

  server.respondWith(HttpTestResponse::json(403, fixture("claude-usage-error-403.json")));
  auto usage = fetch();
  EXPECT_EQ(usage.status, ProviderStatus::unavailable(httpMessage("403")));
  EXPECT_TRUE(usage.windows.empty());
  EXPECT_EQ(usage.planName, std::nullopt);

  server.respondWith(HttpTestResponse::json(500, "Internal Server Error"));
  EXPECT_EQ(messageOf(fetch()), httpMessage("500"));

  // 503 without Retry-After holds nothing back: the next fetch asks again.
  server.respondWith(HttpTestResponse::json(503, ""));
  EXPECT_EQ(messageOf(fetch()), httpMessage("503"));
  EXPECT_EQ(messageOf(fetch()), httpMessage("503"));
  EXPECT_EQ(server.requests().size(), 5u);
}

TEST_F(ClaudeUsageProviderTest, RedirectIsReportedNotFollowed) {
  HttpTestResponse redirect = HttpTestResponse::json(302, "");
  redirect.headers.emplace_back("Location", server.url("/elsewhere").toUtf8());
  server.respondWith(redirect);
  EXPECT_EQ(messageOf(fetch()), httpMessage("302"));
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(ClaudeUsageProviderTest, BodiesThatAreNotUsageGiveTheCredentialsMessage) {
  server.respondWith(HttpTestResponse::json(200, "<html>gateway</html>"));
  EXPECT_EQ(messageOf(fetch()), kCredentialsMessage);
  server.respondWith(HttpTestResponse::json(200, fixture("claude-usage-error-429.json")));
  EXPECT_EQ(messageOf(fetch()), kCredentialsMessage);
}

TEST_F(ClaudeUsageProviderTest, TooManyRequestsHoldsBackUntilRetryAfter) {
  TimePoint now = fromEpochSeconds(1775890800);
  provider.clock = [&now] { return now; };
  HttpTestResponse limited = HttpTestResponse::json(429, fixture("claude-usage-error-429.json"));
  limited.headers.emplace_back("Retry-After", "120");
  server.respondWith(limited);

  EXPECT_EQ(messageOf(fetch()), httpMessage("429"));
  now += Seconds(119);
  const auto held = fetch();
  EXPECT_EQ(messageOf(held), httpMessage("429"));
  EXPECT_EQ(held.fetchedAt, now);
  EXPECT_EQ(server.requests().size(), 1u);

  now += Seconds(2);
  server.respondWith(HttpTestResponse::json(200, fixture("claude-usage-basic.json")));
  EXPECT_TRUE(fetch().status.isOk());
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(ClaudeUsageProviderTest, RetryAfterAsDateAndItsCap) {
  TimePoint now = fromEpochSeconds(1775890800);  // Sat, 11 Apr 2026 07:00:00 GMT
  provider.clock = [&now] { return now; };
  HttpTestResponse unavailable = HttpTestResponse::json(503, "");
  unavailable.headers.emplace_back("Retry-After", "Sat, 11 Apr 2026 07:10:00 GMT");
  server.respondWith(unavailable);
  fetch();
  now += Seconds(599);
  fetch();
  EXPECT_EQ(server.requests().size(), 1u);
  now += Seconds(2);
  fetch();
  EXPECT_EQ(server.requests().size(), 2u);

  // A day's wait is cut to an hour.
  unavailable.headers = {{"Retry-After", "86400"}};
  server.respondWith(unavailable);
  now += Seconds(1);
  fetch();
  now += Seconds(3599);
  fetch();
  EXPECT_EQ(server.requests().size(), 3u);
  now += Seconds(2);
  fetch();
  EXPECT_EQ(server.requests().size(), 4u);
}

TEST_F(ClaudeUsageProviderTest, StalledOrEndlessTransfersAreNetworkFailures) {
  provider.requestTimeout = 300ms;
  provider.request = ClaudeUsageTransfer::withLimit(1500ms);
  HttpTestResponse stall;
  stall.mode = HttpTestResponse::Mode::stall;
  server.respondWith(stall);
  EXPECT_EQ(messageOf(fetch()), kNetwork);

  // Bytes keep arriving, so only the bound on the whole exchange ends it.
  HttpTestResponse trickle = HttpTestResponse::json(200, "");
  trickle.mode = HttpTestResponse::Mode::trickle;
  trickle.trickleInterval = 50ms;
  server.respondWith(trickle);
  EXPECT_EQ(messageOf(fetch()), kNetwork);
}

TEST_F(ClaudeUsageProviderTest, RefusedConnectionIsANetworkFailure) {
  quint16 closedPort = 0;
  {
    HttpTestServer closed;
    closedPort = closed.port();
  }
  sandbox.setEnv("QUOTABOX_CLAUDE_USAGE_URL", "http://127.0.0.1:" + QByteArray::number(closedPort) + "/");
  EXPECT_EQ(messageOf(fetch()), kNetwork);
}

TEST_F(ClaudeUsageProviderTest, CredentialsDecideWhetherToAsk) {
  provider.credentials = [] { return std::optional<QByteArray>(); };
  auto usage = fetch();
  EXPECT_EQ(usage.status, ProviderStatus::notSignedIn());
  EXPECT_TRUE(usage.windows.empty());
  EXPECT_EQ(usage.planName, std::nullopt);

  provider.credentials = []() -> std::optional<QByteArray> { throw std::runtime_error("keychain locked"); };
  EXPECT_EQ(messageOf(fetch()), kCredentialsMessage);
  provider.credentials = [] { return std::optional<QByteArray>(R"({"claudeAiOauth":{"subscriptionType":"pro"}})"); };
  EXPECT_EQ(messageOf(fetch()), kCredentialsMessage);
  provider.credentials = [] { return std::optional<QByteArray>(R"({"claudeAiOauth":{"accessToken":""}})"); };
  EXPECT_EQ(messageOf(fetch()), kCredentialsMessage);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(ClaudeUsageProviderTest, TokenAppearsInNoResultOrOutput) {
  const QByteArray token = QByteArray::fromStdString(kToken);
  OutputCapture capture;
  std::vector<ServiceUsage> results;
  HttpTestResponse limited = HttpTestResponse::json(429, "");
  limited.headers.emplace_back("Retry-After", "5");
  for (const HttpTestResponse& response :
       {HttpTestResponse::json(200, fixture("claude-usage-with-limits.json")), HttpTestResponse::json(401, ""),
        HttpTestResponse::json(200, "nope"), limited}) {
    server.respondWith(response);
    results.push_back(fetch());
  }
  results.push_back(fetch());  // held back by Retry-After
  provider.credentials = [&token] { return std::optional<QByteArray>(R"({"claudeAiOauth":{"accessToken":")" + token); };
  results.push_back(fetch());  // truncated document around the token

  QByteArray everything = capture.text();
  for (const ServiceUsage& usage : results) {
    everything += QByteArray::fromStdString(usage.status.message + usage.planName.value_or(""));
    for (const auto& window : usage.windows) everything += QByteArray::fromStdString(window.id + window.label);
  }
  EXPECT_FALSE(everything.contains(token));
  EXPECT_FALSE(everything.contains("TEST-7f3a"));
  EXPECT_EQ(server.requests().size(), 4u);
}

TEST(ClaudeUsageEndpointTest, OverrideOnlyForHttpsOrLoopback) {
  TestSandbox sandbox;
  const QUrl standard("https://api.anthropic.com/api/oauth/usage");
  EXPECT_EQ(ClaudeUsageProvider::endpoint(), standard);
  for (const char* accepted :
       {"https://usage.example.com/api/oauth/usage", "http://127.0.0.1:8080/api/oauth/usage", "http://127.9.8.7/u",
        "http://[::1]:9000/u", "http://localhost:1234/u", "http://LocalHost/u"}) {
    sandbox.setEnv("QUOTABOX_CLAUDE_USAGE_URL", accepted);
    EXPECT_EQ(ClaudeUsageProvider::endpoint(), QUrl(accepted)) << accepted;
  }
  for (const char* ignored :
       {"", "http://api.anthropic.com/api/oauth/usage", "http://127.0.0.1.example.com/u", "http://10.0.0.1/u",
        "http://0.0.0.0/u", "ftp://127.0.0.1/u", "https:///nohost", "file:///etc/passwd", "not a url"}) {
    sandbox.setEnv("QUOTABOX_CLAUDE_USAGE_URL", ignored);
    EXPECT_EQ(ClaudeUsageProvider::endpoint(), standard) << ignored;
  }
}

// The mapping of what the request function reports, without a network.
class ClaudeUsageProviderMappingTest : public SandboxedTest {
 protected:
  void SetUp() override {
    provider.credentials = [] { return std::optional<QByteArray>(kCredentials); };
    provider.clock = [] { return fromEpochSeconds(1775890800); };
  }
  ClaudeUsageProvider provider;
};

TEST_F(ClaudeUsageProviderMappingTest, ErrorsOfTheRequestFunction) {
  provider.request = [](const ClaudeUsageRequest&) -> ClaudeUsageResponse { throw TransportError("offline"); };
  auto usage = provider.fetch({});
  EXPECT_EQ(messageOf(usage), kNetwork);
  EXPECT_EQ(usage.fetchedAt, fromEpochSeconds(1775890800));

  provider.request = [](const ClaudeUsageRequest&) -> ClaudeUsageResponse { throw std::runtime_error("other"); };
  EXPECT_EQ(messageOf(provider.fetch({})), kCredentialsMessage);

  // An answer without an HTTP status is not an HTTP response.
  provider.request = [](const ClaudeUsageRequest&) { return ClaudeUsageResponse{0, {}, "{}"}; };
  EXPECT_EQ(messageOf(provider.fetch({})), kCredentialsMessage);
}

TEST_F(ClaudeUsageProviderMappingTest, RequestDescription) {
  ClaudeUsageRequest seen;
  provider.request = [&seen](const ClaudeUsageRequest& request) {
    seen = request;
    return ClaudeUsageResponse{204, {}, R"({"five_hour":{"utilization":1}})"};
  };
  EXPECT_TRUE(provider.fetch({}).status.isOk());
  EXPECT_EQ(seen.url, QUrl("https://api.anthropic.com/api/oauth/usage"));
  EXPECT_EQ(seen.timeout, 10s);
  EXPECT_EQ(seen.headers, (HeaderPairs{{"Authorization", QByteArray::fromStdString("Bearer " + kToken)},
                                       {"anthropic-beta", "oauth-2025-04-20"},
                                       {"Accept", "application/json"}}));
}
