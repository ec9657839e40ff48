// http_perform against the misbehaving server of tests/support: every way a
// request can fail ends in its kind and a sentence that names the host.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "net/http_client.h"
#include "support/hostile_server.h"
#include "support/self_signed_cert.h"

namespace {

class HttpTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.running()) << "could not start " << hostile_server_t::interpreter; }

    std::string host() const { return "127.0.0.1:" + std::to_string(server.port()); }

    int get(const std::string& path, http_answer_t& answer, http_error_t& error, const http_limits_t& limits = {},
            const http_login_t& login = {})
    {
        http_request_t request;
        request.url = server.url(path);
        return http_perform(request, login, answer, error, limits);
    }

    hostile_server_t server;
};

// A port on which nothing listens, and no other program can: bound and
// held, without listen(), for as long as the object lives.
class closed_port_t {
public:
    closed_port_t()
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~closed_port_t() { close(fd_); }
    closed_port_t(const closed_port_t&) = delete;
    closed_port_t& operator=(const closed_port_t&) = delete;
    int port() const { return port_; }

private:
    int fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int port_ = 0;
};

TEST(HttpHost, OfUrls)
{
    const struct {
        const char* url;
        const char* host;
    } cases[] = {
        {"https://example.org/cal/", "example.org"},
        {"http://example.org:8080/cal/", "example.org:8080"},
        {"HTTPS://Example.org:8443", "Example.org:8443"},
        {"http://[::1]:5232/alice/", "[::1]:5232"},
        {"ftp://example.org/", ""},
        {"file:///etc/passwd", ""},
        {"example.org/cal", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(http_host_of(c.url), c.host) << c.url;
}

// Addresses refused before any connection is made.
TEST(HttpRefuse, BadRequests)
{
    const struct {
        http_request_t request;
        http_failure kind;
    } cases[] = {
        {{"GET", "ftp://127.0.0.1/x", {}, {}}, http_failure::bad_url},
        {{"GET", "file:///etc/passwd", {}, {}}, http_failure::bad_url},
        {{"GET", "no address", {}, {}}, http_failure::bad_url},
        {{"GET", "https://alice:hunter2@127.0.0.1:1/cal/", {}, {}}, http_failure::bad_url},
        {{"GET", "https://alice@127.0.0.1:1/cal/", {}, {}}, http_failure::bad_url},
        {{"GE T", "http://127.0.0.1:1/", {}, {}}, http_failure::other},
        {{"GET", "http://127.0.0.1:1/", {{"If-Match", "\"a\"\r\nX-Evil: 1"}}, {}}, http_failure::other},
        {{"GET", "http://127.0.0.1:1/", {{"Bad Name", "x"}}, {}}, http_failure::other},
    };
    for (const auto& c : cases) {
        http_answer_t answer;
        http_error_t error;
        EXPECT_EQ(http_perform(c.request, {}, answer, error), -1) << c.request.url;
        EXPECT_EQ(error.kind, c.kind) << c.request.url;
        EXPECT_FALSE(error.text.empty());
        EXPECT_EQ(error.text.find("hunter2"), std::string::npos) << error.text;
    }
}

TEST(HttpRefuse, NameNotFoundAndNothingListening)
{
    http_answer_t answer;
    http_error_t error;
    http_request_t request;
    request.url = "http://no-such-host.invalid/cal/";
    ASSERT_EQ(http_perform(request, {}, answer, error), -1);
    EXPECT_EQ(error.kind, http_failure::resolve);
    EXPECT_NE(error.text.find("no-such-host.invalid"), std::string::npos) << error.text;

    const closed_port_t closed;
    ASSERT_GT(closed.port(), 0);
    const std::string host = "127.0.0.1:" + std::to_string(closed.port());
    request.url = "http://" + host + "/cal/";
    ASSERT_EQ(http_perform(request, {}, answer, error), -1);
    EXPECT_EQ(error.kind, http_failure::connect);
    EXPECT_EQ(error.text, "The server " + host + " could not be reached: it may be down, or the network is missing.");
}

// Any status is an answer, not a failure: the caller judges it.
TEST_F(HttpTest, StatusesAreAnswers)
{
    for (const long status : {200L, 401L, 404L, 500L, 503L}) {
        http_answer_t answer;
        http_error_t error;
        ASSERT_EQ(get("/status/" + std::to_string(status), answer, error), 0) << error.text;
        EXPECT_EQ(answer.status, status);
        EXPECT_EQ(answer.body, "status " + std::to_string(status) + "\n");
    }
}

TEST_F(HttpTest, HostileAnswersEndInTheirFailure)
{
    http_limits_t quick;
    quick.total_timeout_s = 2;
    const struct {
        const char* path;
        http_limits_t limits;
        http_failure kind;
        std::string text;
    } cases[] = {
        // 100 MB, announced by Content-Length: refused before the body.
        {"/big",
         {},
         http_failure::too_large,
         "The answer of the server " + host() + " is larger than the limit of 32 MB."},
        // 100 MB without a length: cut off at the limit.
        {"/big-chunked",
         {},
         http_failure::too_large,
         "The answer of the server " + host() + " is larger than the limit of 32 MB."},
        {"/loop/0",
         {},
         http_failure::too_many_redirects,
         "The server " + host() + " redirected the request more than 5 times; the address may be wrong."},
        {"/to-file",
         {},
         http_failure::bad_url,
         "The server " + host() + " redirected the request to an address that is not http or https."},
        {"/silent", quick, http_failure::timeout, "The server " + host() + " did not answer in time."},
    };
    for (const auto& c : cases) {
        http_answer_t answer;
        http_error_t error;
        EXPECT_EQ(get(c.path, answer, error, c.limits), -1) << c.path;
        EXPECT_EQ(error.kind, c.kind) << c.path << ": " << error.text;
        EXPECT_EQ(error.text, c.text) << c.path;
        EXPECT_TRUE(answer.body.empty()) << c.path;
    }
}

TEST_F(HttpTest, SizeLimitIsTheCallersAndCountsTheBodyOnly)
{
    http_limits_t limits;
    limits.max_answer_bytes = 11;  // "status 200\n"
    http_answer_t answer;
    http_error_t error;
    ASSERT_EQ(get("/status/200", answer, error, limits), 0) << error.text;
    limits.max_answer_bytes = 10;
    EXPECT_EQ(get("/status/200", answer, error, limits), -1);
    EXPECT_EQ(error.kind, http_failure::too_large);
    EXPECT_EQ(error.text, "The answer of the server " + host() + " is larger than the limit of 10 bytes.");
}

TEST_F(HttpTest, CancelFromAnotherThreadEndsASlowAnswer)
{
    std::atomic<bool> cancel{false};
    http_answer_t answer;
    http_error_t error;
    int result = 0;
    std::thread worker([&] {
        http_request_t request;
        request.url = server.url("/slow");
        result = http_perform(request, {}, answer, error, {}, &cancel);
    });
    cancel = true;
    worker.join();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(error.kind, http_failure::cancelled);
    EXPECT_EQ(error.text, "The request to the server " + host() + " was cancelled.");
}

// What the server sees: the method, the body, the headers given, and the
// login as Basic authentication (from the login or from a netrc file).
TEST_F(HttpTest, RequestArrivesAsGiven)
{
    const std::filesystem::path netrc = std::filesystem::temp_directory_path() / "dravix-test-netrc";
    std::ofstream(netrc) << "machine 127.0.0.1 login bob password fromnetrc\n";
    std::filesystem::permissions(netrc, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const struct {
        http_login_t login;
        const char* authorization;  // "" for none
    } cases[] = {
        {{}, ""},
        {{"alice", "secret", "", ""}, "Authorization: Basic YWxpY2U6c2VjcmV0"},
        {{"bob", "", netrc.string(), ""}, "Authorization: Basic Ym9iOmZyb21uZXRyYw=="},
        {{"", "", netrc.string(), ""}, "Authorization: Basic Ym9iOmZyb21uZXRyYw=="},
    };
    for (const auto& c : cases) {
        http_request_t request;
        request.method = "PUT";
        request.url = server.url("/echo");
        request.headers = {{"If-Match", "\"etag-1\""}, {"Content-Type", "text/calendar"}};
        request.body = "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n";
        http_answer_t answer;
        http_error_t error;
        ASSERT_EQ(http_perform(request, c.login, answer, error), 0) << error.text;
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body.substr(0, 4), "PUT\n");
        EXPECT_NE(answer.body.find("If-Match: \"etag-1\"\n"), std::string::npos) << answer.body;
        EXPECT_NE(answer.body.find("\nBEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n"), std::string::npos);
        EXPECT_EQ(answer.body.find("Expect:"), std::string::npos);
        if (*c.authorization)
            EXPECT_NE(answer.body.find(c.authorization), std::string::npos) << answer.body;
        else
            EXPECT_EQ(answer.body.find("Authorization:"), std::string::npos) << answer.body;
        EXPECT_EQ(answer.effective_url, server.url("/echo"));
    }
    std::filesystem::remove(netrc);
}

// A private netrc file of the test, removed when it goes.
class netrc_file_t {
public:
    explicit netrc_file_t(const std::string& text, std::filesystem::perms mode = std::filesystem::perms::owner_read |
                                                                                 std::filesystem::perms::owner_write)
    {
        std::filesystem::remove(path_);
        std::ofstream(path_) << text;
        std::filesystem::permissions(path_, mode);
    }
    ~netrc_file_t() { std::filesystem::remove(path_); }
    netrc_file_t(const netrc_file_t&) = delete;
    netrc_file_t& operator=(const netrc_file_t&) = delete;
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_ = std::filesystem::temp_directory_path() /
                                  ("dravix-test-netrc-" + std::to_string(::getpid()));
};

// Credentials go to the scheme, host and port they were given for: they
// follow a redirect on the same server, and not one to another host or to
// another port of the same host; the netrc file is looked up for the host
// asked for only, so its default entry goes nowhere a redirect leads.
TEST_F(HttpTest, LoginStaysWithTheServer)
{
    hostile_server_t other;
    ASSERT_TRUE(other.running());
    const std::string to_other_port = "/to-port/" + std::to_string(other.port());
    const netrc_file_t netrc(
        "machine 127.0.0.1 login bob password fromnetrc\ndefault login eve password fromdefault\n");
    const http_login_t given{"alice", "secret", "", ""};
    const http_login_t from_netrc{"", "", netrc.path(), ""};
    const char* const alice = "Authorization: Basic YWxpY2U6c2VjcmV0";    // alice:secret
    const char* const bob = "Authorization: Basic Ym9iOmZyb21uZXRyYw==";  // bob:fromnetrc
    const char* const eve = "Authorization: Basic ZXZlOmZyb21kZWZhdWx0";  // eve:fromdefault
    const struct {
        std::string url;
        http_login_t login;
        const char* authorization;  // "" for none
    } cases[] = {
        {server.url("/to-echo"), given, alice},
        {server.url("/to-localhost"), given, ""},
        {server.url(to_other_port), given, ""},
        {server.url("/to-echo"), from_netrc, bob},
        {server.url("/to-localhost"), from_netrc, ""},
        {server.url(to_other_port), from_netrc, ""},
        // Asked for directly, another host gets the default entry.
        {"http://localhost:" + std::to_string(server.port()) + "/echo", from_netrc, eve},
    };
    for (const auto& c : cases) {
        http_request_t request;
        request.url = c.url;
        http_answer_t answer;
        http_error_t error;
        ASSERT_EQ(http_perform(request, c.login, answer, error), 0) << c.url << ": " << error.text;
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.effective_url.substr(answer.effective_url.size() - 5), "/echo");
        const std::size_t at = answer.body.find("Authorization:");
        const std::string sent = at == std::string::npos ? "" : answer.body.substr(at, answer.body.find('\n', at) - at);
        EXPECT_EQ(sent, c.authorization) << c.url << " with " << (c.login.password.empty() ? "netrc" : "password");
    }
}

// A netrc file that others may read or change is never used, and the
// message says how to make it private; so is one that is no file.
TEST_F(HttpTest, AnOpenNetrcIsRefused)
{
    namespace fs = std::filesystem;
    const std::string text = "machine 127.0.0.1 login bob password fromnetrc\n";
    for (const fs::perms mode :
         {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read,  // 0644
          fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,                           // 0640
          fs::perms::owner_read | fs::perms::others_write}) {                                               // 0402
        const netrc_file_t netrc(text, mode);
        http_answer_t answer;
        http_error_t error;
        EXPECT_EQ(get("/echo", answer, error, {}, {"bob", "", netrc.path(), ""}), -1);
        EXPECT_EQ(error.kind, http_failure::netrc_refused);
        EXPECT_EQ(error.text, netrc.path() +
                                  " can be read or changed by other users, so its passwords are not used: make it "
                                  "private with chmod 600 " +
                                  netrc.path() + ".");
        EXPECT_EQ(error.text.find("fromnetrc"), std::string::npos);
    }
    // A FIFO would never end, /dev/zero never stop growing.
    const std::string fifo = fs::temp_directory_path() / ("dravix-test-fifo-" + std::to_string(::getpid()));
    const std::string zero = fs::temp_directory_path() / ("dravix-test-zero-" + std::to_string(::getpid()));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", zero);
    for (const std::string& path : {fifo, zero}) {
        http_answer_t answer;
        http_error_t error;
        EXPECT_EQ(get("/echo", answer, error, {}, {"bob", "", path, ""}), -1);
        EXPECT_EQ(error.kind, http_failure::netrc_refused);
        EXPECT_EQ(error.text, path + " is not a regular file, so its passwords are not used: make it a text file.");
    }
    fs::remove(fifo);
    fs::remove(zero);
}

// Behind https, a redirect to plain http is not followed; the certificate
// of the misbehaving server is trusted as its CA file.
TEST(HttpTls, NoRedirectToPlainHttp)
{
    const self_signed_cert_t cert;
    ASSERT_TRUE(cert.made()) << cert.output();
    hostile_server_t server(cert.cert(), cert.key());
    ASSERT_TRUE(server.running());
    const http_login_t login{"alice", "secret", "", cert.cert()};
    http_request_t request;
    request.url = server.url("/to-echo");
    http_answer_t answer;
    http_error_t error;
    ASSERT_EQ(http_perform(request, login, answer, error), 0) << error.text;
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.effective_url, server.url("/echo"));

    request.url = server.url("/to-http");
    ASSERT_EQ(http_perform(request, login, answer, error), -1);
    EXPECT_EQ(error.kind, http_failure::bad_url);
    EXPECT_EQ(error.text, "The server 127.0.0.1:" + std::to_string(server.port()) +
                              " redirected the request to an address that is not https.");
}

// Requests from several threads at once, the first ones starting libcurl.
TEST_F(HttpTest, ThreadsAtOnce)
{
    constexpr int count = 8;
    std::vector<http_answer_t> answers(count);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&, i] {
            http_request_t request;
            request.url = server.url("/status/" + std::to_string(200 + i));
            http_error_t error;
            http_perform(request, {}, answers[i], error);
        });
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(answers[i].status, 200 + i);
}

TEST_F(HttpTest, EtagOfTheLastAnswer)
{
    http_answer_t answer;
    http_error_t error;
    ASSERT_EQ(get("/feed.ics", answer, error), 0) << error.text;
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.etag, "\"feed-1\"");
    EXPECT_EQ(answer.content_type, "text/calendar");
}

}  // namespace
