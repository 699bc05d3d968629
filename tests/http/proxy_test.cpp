// The client through proxies the environment names: https through a CONNECT tunnel of a
// real relaying proxy, http in absolute form to a proxy that records what it gets.
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <memory>
#include <optional>

#include "http/httpclient.h"
#include "http/nettexts.h"
#include "tests/support/connectproxy.h"
#include "tests/support/testca.h"
#include "wire.h"

using TAfter = TScriptServer::TAfter;

namespace {

const std::string kAgent = "User-Agent: Mozilla/3.0 (compatible; Varnolt)\r\n";

// Every proxy variable of the machine is out of the way; a test sets the ones it means.
class HttpProxy : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { cert_ = new TTestCert(TrustedTestCa().Issue({"localhost"}, {"127.0.0.1"})); }
  void SetUp() override { ctx_.reset(NewServerContext(*cert_)); }
  SSL_CTX* Tls() { return ctx_.get(); }
  static std::string HttpsUrl(const TScriptServer& server, const std::string& target) {
    return "https://localhost:" + std::to_string(server.Port()) + target;
  }

  ScopedEnv vars_[6] = {{"http_proxy", std::nullopt},  {"HTTP_PROXY", std::nullopt}, {"https_proxy", std::nullopt},
                        {"HTTPS_PROXY", std::nullopt}, {"no_proxy", std::nullopt},   {"NO_PROXY", std::nullopt}};
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx_{nullptr, SSL_CTX_free};
  static inline TTestCert* cert_ = nullptr;
};

}  // namespace

TEST_F(HttpProxy, HttpsGoesThroughOneKeptTunnelWithCredentials) {
  TScriptServer server({{{Ok("one")}, {Ok("two")}}, {{Ok("direct")}}}, Tls());
  TConnectProxy proxy;
  proxy.RequireAuthorization("Basic dXMgZXI6cEBzcw==");
  const std::string authority = "localhost:" + std::to_string(server.Port());
  ScopedEnv https("https_proxy", "http://us%20er:p%40ss@127.0.0.1:" + std::to_string(proxy.Port()) + "/");
  ScopedEnv http("HTTP_PROXY", "http://127.0.0.1:1");  // for http only: never used here
  THttpClient client;
  EXPECT_EQ(client.HttpGetText(HttpsUrl(server, "/a")), "one");
  EXPECT_EQ(client.HttpGetText(HttpsUrl(server, "/b")), "two");
  EXPECT_EQ(proxy.Tunnels(), 1);
  ASSERT_EQ(proxy.Heads().size(), 1u);
  EXPECT_EQ(proxy.Heads()[0], "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n" + kAgent +
                                  "Proxy-Authorization: Basic dXMgZXI6cEBzcw==\r\n\r\n");
  // Inside the tunnel: TLS to the server by its name, and the requests as sent directly.
  EXPECT_EQ(server.ServerName(0), "localhost");
  EXPECT_EQ(server.Received(0), "GET /a HTTP/1.1\r\nHost: " + authority + "\r\n" + kTail + "GET /b HTTP/1.1\r\nHost: " +
                                    authority + "\r\n" + kTail);
  // A host that no_proxy names goes direct.
  ScopedEnv bypass("NO_PROXY", "example.org, .LOCALHOST");
  EXPECT_EQ(client.HttpGetText(HttpsUrl(server, "/c")), "direct");
  EXPECT_EQ(proxy.Heads().size(), 1u);
}

TEST_F(HttpProxy, RefusalsAndGarbageEndWithAnErrorAndNothingReachesTheServer) {
  TScriptServer server({}, Tls());
  auto through = [&](TConnectProxy& proxy, const std::function<void()>& expect) {
    ScopedEnv https("https_proxy", proxy.Url());
    expect();
  };
  THttpClient client;
  client.ConnectTimeout = 500;
  const std::string url = HttpsUrl(server, "/");

  TConnectProxy locked;
  locked.RequireAuthorization("Basic dTpw");
  through(locked, [&] {
    auto e = Catch<ENetProxyRefused>([&] { client.HttpGetText(url); });
    EXPECT_EQ(e.StatusCode, 407);
    EXPECT_EQ(e.StatusLine, "HTTP/1.1 407 Proxy Authentication Required");
    EXPECT_EQ(std::string(e.what()), nettext::kProxyRefused + e.StatusLine);
  });
  TConnectProxy garbage;
  garbage.AnswerWith("SSH-2.0-OpenSSH_9.2\r\n\r\n");
  through(garbage, [&] { EXPECT_EQ(Catch<ENetProxyRefused>([&] { client.HttpGetText(url); }).StatusCode, -1); });
  TConnectProxy eager;
  eager.AnswerWith("HTTP/1.1 200 Connection established\r\n\r\n\x16\x03\x03");
  through(eager, [&] {
    EXPECT_EQ(std::string(Catch<ENetProxyError>([&] { client.HttpGetText(url); }).what()), nettext::kProxyExtraBytes);
  });
  TConnectProxy endless;
  endless.AnswerWith("HTTP/1.1 200 OK\r\n" + std::string(20000, 'x'), true);
  through(endless, [&] { Catch<ENetMaxLineLengthExceeded>([&] { client.HttpGetText(url); }); });
  TConnectProxy silent;
  silent.AnswerWith("", true);
  through(silent, [&] { Catch<ENetConnectTimeout>([&] { client.HttpGetText(url); }); });
  EXPECT_EQ(server.Connections(), 0);
}

TEST_F(HttpProxy, PlainRequestsGoInAbsoluteForm) {
  // The proxy's side of the wire: it records what the client sends and answers.
  TScriptServer proxy({{{Ok("1")}, {Ok("2")}}, {{Ok("3")}}});
  ScopedEnv http("http_proxy", "u:p@127.0.0.1:" + std::to_string(proxy.Port()));
  THttpClient client;
  EXPECT_EQ(client.HttpGetText("http://example.invalid:8080/x?y=1#f"), "1");
  EXPECT_EQ(client.HttpGetText("http://example.invalid:8080/z"), "2");
  std::vector<std::string> form = {"a=b"};
  EXPECT_EQ(client.HttpPostForm("http://example.invalid/p", form), "3");
  const std::string tail = "Accept: text/html, */*\r\n" + kAgent + "Proxy-Authorization: Basic dTpw\r\n\r\n";
  EXPECT_EQ(proxy.Received(0), "GET http://example.invalid:8080/x?y=1 HTTP/1.1\r\nHost: example.invalid:8080\r\n" + tail +
                                   "GET http://example.invalid:8080/z HTTP/1.1\r\nHost: example.invalid:8080\r\n" + tail);
  EXPECT_EQ(proxy.Received(1).substr(0, 40), "POST http://example.invalid/p HTTP/1.0\r\n");
  // "*" bypasses every host: the name is then looked up, and is not found.
  ScopedEnv bypass("no_proxy", "*");
  EXPECT_EQ(Catch<ENetSocketError>([&] { client.HttpGetText("http://example.invalid/"); }).SocketErrorCode, 11001);
}

TEST_F(HttpProxy, SettingsAreReadAsCommonToolsReadThem) {
  struct TCase {
    std::string value, host, user, password;
    int port;
  };
  for (const TCase& c : std::vector<TCase>{{"http://proxy.example:3128", "proxy.example", "", "", 3128},
                                           {"proxy.example", "proxy.example", "", "", 1080},
                                           {" HTTP://a%3Ab:c%40d@10.0.0.1:8080/ ", "10.0.0.1", "a:b", "c@d", 8080}}) {
    TProxy p = ParseProxy(c.value, "http_proxy");
    EXPECT_EQ(std::make_tuple(p.Host, p.Port, p.User, p.Password), std::make_tuple(c.host, c.port, c.user, c.password))
        << c.value;
  }
  // A setting that names no usable proxy fails the request before anything is sent.
  TScriptServer server({{{Ok("never")}}});
  for (const std::string& bad : {"socks5://127.0.0.1:1080", "https://127.0.0.1:3128", "http://:3128",
                                 "127.0.0.1:0", "127.0.0.1:99999", "127.0.0.1:port"}) {
    ScopedEnv http("HTTP_PROXY", bad);
    THttpClient client;
    auto e = Catch<ENetProxyError>([&] { client.HttpGetText(server.Url("/")); });
    EXPECT_EQ(std::string(e.what()).find(std::string(nettext::kProxySetting) + "HTTP_PROXY"), 0u) << bad;
  }
  EXPECT_EQ(server.Connections(), 0);
  for (const auto& [list, host, covered] : std::vector<std::tuple<std::string, std::string, bool>>{
           {"example.com", "example.com", true},
           {"example.com", "www.EXAMPLE.com", true},
           {".example.com", "example.com", true},
           {"example.com", "notexample.com", false},
           {"www.example.com", "example.com", false},
           {" a.org , ,*", "anything", true},
           {"10.0.0.1", "10.0.0.1", true},
           {"", "example.com", false}})
    EXPECT_EQ(NoProxyCovers(list, host), covered) << list << " / " << host;
}
