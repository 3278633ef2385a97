#include <gtest/gtest.h>

#include <QThreadPool>
#include <QtConcurrent>
#include <algorithm>
#include <atomic>
#include <functional>
#include <future>

#include "EventLoop.h"
#include "HttpTestServer.h"
#include "LogCapture.h"
#include "TestSandbox.h"
#include "claude/ClaudeUsageProvider.h"
#include "http/ClaudeUsageNetwork.h"

namespace {

using namespace std::chrono_literals;

const std::string kToken = "sk-ant-oat01-TEST-7f3a9c2e51b84d06";
const QByteArray kCredentials =
    QByteArray::fromStdString(R"({"claudeAiOauth":{"accessToken":")" + kToken + R"(","subscriptionType":"pro"}})");
const std::string kLoginExpired = "Claude 로그인이 만료됐어요. Claude Code를 한 번 실행해 로그인을 갱신하세요";
const std::string kNetwork = "Claude 사용량에 연결할 수 없어요. 네트워크를 확인하고 새로고침하세요";
const std::string kCredentialsMessage =
    "Claude 자격증명 또는 사용량을 읽을 수 없어요. Claude Code 로그인 상태를 확인하세요";

std::string httpMessage(int code) {
  return "Claude 사용량을 조회할 수 없어요 (HTTP " + std::to_string(code) + "). 잠시 후 새로고침하세요";
}

using Mode = HttpTestResponse::Mode;
HttpTestResponse answer(int status, QByteArray body = {}) { return HttpTestResponse::json(status, std::move(body)); }

// Valid usage, padded past the cap on answers.
QByteArray oversizedUsage() {
  return R"({"five_hour": {"utilization": 1})" + QByteArray(ClaudeUsageTransfer::kMaxBodyBytes, ' ') + "}";
}

}  // namespace

// The provider against a loopback server, through the real transfer.
class ClaudeUsageProviderTest : public SandboxedTest {
 protected:
  void SetUp() override {
    sandbox.setEnv("QUOTABOX_CLAUDE_USAGE_URL", server.url("/api/oauth/usage").toUtf8());
    provider.credentials = [] { return std::optional<QByteArray>(kCredentials); };
    provider.request = ClaudeUsageTransfer::withLimit(ClaudeUsageTransfer::kExchangeLimit);
    provider.clock = [this] { return now; };
  }

  // Runs fetch() on a worker thread while this thread serves the requests.
  ServiceUsage fetch() {
    return awaitFuture(QtConcurrent::run([this] { return provider.fetch({}); }), 30s);
  }
  std::string message() { return fetch().status.message; }

  TimePoint now = fromEpochSeconds(1775890800);  // Sat, 11 Apr 2026 07:00:00 GMT
  HttpTestServer server;
  ClaudeUsageProvider provider;
};

TEST_F(ClaudeUsageProviderTest, SendsTheThreeHeadersInOrderAndReadsTheAnswer) {
  server.respondWith(answer(200, fixture("claude-usage-basic.json")));
  const ServiceUsage usage = fetch();
  ASSERT_TRUE(usage.status.isOk()) << usage.status.message;
  EXPECT_EQ(usage.planName, "pro");

  const HttpTestRequest& request = server.requests().at(0);
  EXPECT_EQ(request.method + " " + request.target, "GET /api/oauth/usage");
  const HttpHeaderList ours = {{"Authorization", QByteArray::fromStdString("Bearer " + kToken)},
                               {"anthropic-beta", "oauth-2025-04-20"},
                               {"Accept", "application/json"}};
  HttpHeaderList sent = request.headers;
  std::erase_if(sent,
                [&](const auto& h) { return std::ranges::none_of(ours, [&](auto& o) { return o.first == h.first; }); });
  EXPECT_EQ(sent, ours);
  // The program's own name, never a browser's.
  EXPECT_EQ(request.header("User-Agent"), std::vector<QByteArray>{"Quotabox/" QUOTABOX_VERSION});
  for (const char* absent : {"Content-Type", "Cookie", "Cache-Control", "Pragma"}) {
    EXPECT_TRUE(request.header(absent).empty()) << absent;
  }
}

TEST_F(ClaudeUsageProviderTest, AnswersBecomeTheirMessages) {
  std::vector<std::pair<HttpTestResponse, std::string>> cases = {
      {answer(401, R"({"type":"error"})"), kLoginExpired},
      {answer(302).with("Location", server.url("/elsewhere").toUtf8()), httpMessage(302)},  // not followed
      {answer(200, "<html>gateway</html>"), kCredentialsMessage},
      {answer(204, ""), kCredentialsMessage},
      // Past the announced cap the transfer stops (unannounced: the chunked case below).
      {answer(200, oversizedUsage()), kCredentialsMessage},
      {answer(503, oversizedUsage()).in(Mode::stream), httpMessage(503)},
  };
  // Every refusal shows its status, also those Qt reports as other errors (400, 407, 418). 503
  // without Retry-After holds nothing back, so every row reaches the server.
  for (const int status : {301, 304, 400, 403, 407, 418, 429, 500, 503, 599}) {
    cases.push_back({answer(status, fixture("claude-usage-error-403.json")), httpMessage(status)});
  }
  testing::internal::CaptureStderr();
  const LogCapture log(QStringLiteral("quotabox.*=true"));
  for (const auto& [response, expected] : cases) {
    server.respondWith(response);
    const ServiceUsage usage = fetch();
    EXPECT_EQ(usage.status.message, expected) << response.status << " " << response.body.size();
    EXPECT_EQ(usage.planName, std::nullopt);
  }
  const std::string written = testing::internal::GetCapturedStderr() + log.lines().join('\n').toStdString();
  EXPECT_NE(written.find("unreadable"), std::string::npos);  // logging was on
  EXPECT_EQ(written.find("TEST-7f3a"), std::string::npos);   // no part of the token, anywhere
  EXPECT_EQ(server.requests().size(), cases.size());
}

// Past the cap a chunked answer is cut off while it streams: the client stops taking bytes long
// before the server runs out of them.
TEST_F(ClaudeUsageProviderTest, ChunkedAnswerIsCutOffAtTheCapWhileItStreams) {
  HttpTestResponse response = answer(200).in(Mode::chunked);
  response.chunkedBytes = 256LL * 1024 * 1024;
  server.respondWith(response);
  EXPECT_EQ(message(), kCredentialsMessage);
  // The cap, Qt's read-ahead and what the loopback socket buffers hold.
  EXPECT_LT(server.chunkedBytesSent(), ClaudeUsageTransfer::kMaxBodyBytes + 32 * 1024 * 1024);
}

TEST_F(ClaudeUsageProviderTest, RetryAfterHoldsBackUntilItsTimeAtMostAnHour) {
  // Each answer, and the seconds it holds back the next request.
  const std::pair<HttpTestResponse, int> cases[] = {
      {answer(429).with("Retry-After", "120"), 120},
      {answer(503).with("Retry-After", "Sat, 11 Apr 2026 07:10:00 GMT"), 600},
      {answer(429).with("Retry-After", "86400"), 3600},
  };
  const TimePoint start = now;
  for (const auto& [response, wait] : cases) {
    SCOPED_TRACE(response.headers[1].second.toStdString());
    now = start;
    const std::size_t before = server.requests().size();
    server.respondWith(response);
    EXPECT_EQ(message(), httpMessage(response.status));
    now += Seconds(wait - 1);
    const ServiceUsage held = fetch();
    EXPECT_EQ(held.status.message, httpMessage(response.status));
    EXPECT_EQ(held.fetchedAt, now);
    EXPECT_EQ(server.requests().size(), before + 1);
    now += Seconds(2);
    server.respondWith(answer(200, fixture("claude-usage-basic.json")));
    EXPECT_TRUE(fetch().status.isOk());
    EXPECT_EQ(server.requests().size(), before + 2);
  }
}

TEST_F(ClaudeUsageProviderTest, StalledEndlessOrRefusedTransfersAreNetworkFailures) {
  // A silent server ends by the request's own timeout, well before the bound on the exchange.
  provider.requestTimeout = 300ms;
  provider.request = ClaudeUsageTransfer::withLimit(60s);
  server.respondWith(answer(200).in(Mode::stall));
  EXPECT_EQ(message(), kNetwork);

  // Bytes keep arriving, so only the bound on the whole exchange ends it.
  provider.request = ClaudeUsageTransfer::withLimit(1500ms);
  HttpTestResponse trickle = answer(200).in(Mode::trickle);
  trickle.trickleInterval = 50ms;
  server.respondWith(trickle);
  EXPECT_EQ(message(), kNetwork);

  const quint16 closedPort = HttpTestServer().port();
  sandbox.setEnv("QUOTABOX_CLAUDE_USAGE_URL", "http://127.0.0.1:" + QByteArray::number(closedPort) + "/");
  EXPECT_EQ(message(), kNetwork);
}

TEST_F(ClaudeUsageProviderTest, StopAbortsTheExchangeAtOnce) {
  // Only the stop can end these waits: the server never answers, the credentials never come.
  QThreadPool workers;
  provider.useLauncher([&workers](std::function<void()> task) { workers.start(std::move(task)); });
  provider.requestTimeout = 60s;
  provider.request = ClaudeUsageTransfer::withLimit(60s);
  server.respondWith(answer(200).in(Mode::stall));
  const auto cancelOnce = [&](const std::function<bool()>& stalled, const std::function<void()>& release) {
    std::stop_source stop;
    auto result = QtConcurrent::run([&] { return provider.fetch(stop.get_token()); });
    EXPECT_TRUE(waitUntil(stalled, 10s));
    EXPECT_FALSE(result.isFinished());
    stop.request_stop();
    EXPECT_TRUE(waitUntil([&] { return result.isFinished(); }, 5s));
    release();
    result.waitForFinished();  // the fetch uses this frame's stop source
    EXPECT_EQ(result.result().status.message, kNetwork);
  };
  cancelOnce([&] { return server.requests().size() == 1; }, [] {});

  std::promise<void> never;
  std::atomic<bool> asked = false;
  provider.credentials = [&asked, blocked = never.get_future().share()] {
    asked = true;
    blocked.wait();
    return std::optional<QByteArray>(kCredentials);
  };
  cancelOnce([&] { return asked.load(); }, [&] { never.set_value(); });
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(ClaudeUsageProviderTest, CredentialsDecideWhetherToAsk) {
  for (const char* signedOut : {"", R"({"mcpOAuth":{"server|1":{"accessToken":"m"}}})"}) {
    provider.credentials = [signedOut] {
      return *signedOut ? std::optional<QByteArray>(signedOut) : std::optional<QByteArray>();
    };
    EXPECT_EQ(fetch().status, ProviderStatus::notSignedIn()) << signedOut;
  }
  provider.credentials = []() -> std::optional<QByteArray> { throw std::runtime_error("keychain locked"); };
  {
    // Said only when asked for, and never with the document's text.
    const LogCapture quiet;
    EXPECT_EQ(message(), kCredentialsMessage);
    EXPECT_TRUE(quiet.lines().isEmpty());
    const LogCapture asked(QStringLiteral("quotabox.*=true"));
    EXPECT_EQ(message(), kCredentialsMessage);
    const QByteArray unusable[] = {R"({"claudeAiOauth":{"accessToken":""}})",
                                   kCredentials.left(kCredentials.indexOf("06"))};  // cut inside the token
    for (const QByteArray& document : unusable) {
      provider.credentials = [document] { return std::optional<QByteArray>(document); };
      EXPECT_EQ(message(), kCredentialsMessage) << &document - unusable;
    }
    EXPECT_EQ(asked.lines().size(), 3);
    EXPECT_TRUE(asked.contains("quotabox.core: Claude credentials or usage unreadable"));
    EXPECT_FALSE(asked.contains("7f3a"));
  }
  // An answer without an HTTP status is not usage either.
  provider.request = [](const ClaudeUsageRequest&) { return ClaudeUsageResponse{0, {}, "{}"}; };
  provider.credentials = [] { return std::optional<QByteArray>(kCredentials); };
  EXPECT_EQ(message(), kCredentialsMessage);
  EXPECT_TRUE(server.requests().empty());
}

TEST(ClaudeUsageEndpointTest, OverrideOnlyForHttpsOrLoopback) {
  TestSandbox sandbox;
  const QUrl standard("https://api.anthropic.com/api/oauth/usage");
  EXPECT_EQ(ClaudeUsageProvider::endpoint(), standard);
  for (const char* accepted : {"https://usage.example.com/u", "http://127.9.8.7/u", "http://[::1]:9000/u",
                               "http://LocalHost:8/u", "http://[::ffff:127.0.0.2]/u"}) {
    sandbox.setEnv("QUOTABOX_CLAUDE_USAGE_URL", accepted);
    EXPECT_EQ(ClaudeUsageProvider::endpoint(), QUrl(accepted)) << accepted;
  }
  for (const char* ignored :
       {"", "http://api.anthropic.com/u", "http://127.0.0.1.example.com/u", "http://10.0.0.1/u", "http://127.0.0.256/u",
        "http://[::2]/u", "http://[::ffff:10.0.0.1]/u", "ftp://127.0.0.1/u", "https:///nohost", "not a url"}) {
    sandbox.setEnv("QUOTABOX_CLAUDE_USAGE_URL", ignored);
    EXPECT_EQ(ClaudeUsageProvider::endpoint(), standard) << ignored;
  }
}

// The core carries no HTTP code: a provider nobody gave a transfer fails as unreachable, not as
// unreadable credentials.
TEST(ClaudeUsageProviderWithoutTransfer, ReportsANetworkFailure) {
  ClaudeUsageProvider provider;
  provider.credentials = [] { return std::optional<QByteArray>(kCredentials); };
  EXPECT_EQ(provider.fetch({}).status.message, kNetwork);
}
