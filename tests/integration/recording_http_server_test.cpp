/*
 * These tests drive the recording HTTP server over a raw TCP socket, so the request bytes reach it
 * exactly as written. They then check what the server recorded and how it picked its answer: first
 * a reply registered for the decoded path, then the handler, then 404 when neither exists. They
 * also check that Stop returns even while a hanging reply holds a connection open.
 */
#include "support/recording_http_server.h"

#include <gtest/gtest.h>

#include <asio.hpp>

namespace daduzo::testing {
namespace {

// Sends `request` as it is and reads the answer until the server closes.
std::string RawExchange(int port, const std::string& request) {
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
    asio::write(socket, asio::buffer(request));
    std::string answer;
    asio::error_code ec;
    // The error code is taken and ignored because this read ends with an error once the server
    // closes the connection; the bytes read up to that point stay in `answer`.
    asio::read(socket, asio::dynamic_buffer(answer), ec);
    return answer;
}

TEST(RecordingHttpServer, RecordsTheTargetAsSentAndAnswersFromTheTable) {
    RecordingHttpServer server;
    // The reply is keyed by the decoded path, with "%20" already turned into a space, so it
    // matches the encoded target sent below.
    server.Answer("/dir/a b.php", HttpReply::Status(201, "done"));

    const std::string answer =
        RawExchange(server.port(),
                    "GET /dir/a%20b.php?x=%2A1%26y?&y=a+b&x=2&flag HTTP/1.1\r\n"
                    "Host: h\r\nContent-Encoding: utf-8\r\nConnection: close\r\n\r\n");

    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 201");
    EXPECT_EQ(answer.substr(answer.size() - 4), "done");
    ASSERT_EQ(server.RequestCount(), 1u);
    const RecordedRequest r = server.Requests().at(0);
    EXPECT_EQ(r.method, "GET");
    // The target keeps every escape and the whole query, while the path above is decoded and
    // carries no query.
    EXPECT_EQ(r.target, "/dir/a%20b.php?x=%2A1%26y?&y=a+b&x=2&flag");
    EXPECT_EQ(r.path, "/dir/a b.php");
    EXPECT_EQ(r.Header("content-encoding"), "utf-8");
    EXPECT_TRUE(r.HasHeader("HOST"));
    EXPECT_FALSE(r.HasHeader("Content-Type"));
    // Read back as PHP does: escapes decoded, "+" a space, repeats kept.
    EXPECT_EQ(r.Param("x"), "*1&y?");
    EXPECT_EQ(r.Param("y"), "a b");
    // Param gives the first "x" ("*1&y?", not "2") while ParamCount counts both; "flag", which has
    // no "=", still counts once.
    EXPECT_EQ(r.ParamCount("x"), 2u);
    EXPECT_EQ(r.ParamCount("flag"), 1u);
}

TEST(RecordingHttpServer, FallsBackToTheHandlerThenTo404) {
    RecordingHttpServer server;
    const std::string get = "GET /other?q=1 HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n";

    EXPECT_EQ(RawExchange(server.port(), get).substr(0, 12), "HTTP/1.1 404");

    server.SetHandler([](const RecordedRequest& r) { return HttpReply::Ok("q=" + r.Param("q")); });
    const std::string answer = RawExchange(server.port(), get);
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 200");
    EXPECT_EQ(answer.substr(answer.size() - 3), "q=1");
    // Both the 404 and the handled request are recorded, so the count reaches two.
    EXPECT_TRUE(server.WaitForRequests(2));
}

TEST(RecordingHttpServer, StopReleasesAHangingAnswer) {
    RecordingHttpServer server;
    server.Answer("/hang", HttpReply::Hang());
    std::thread client([&] {
        RawExchange(server.port(), "GET /hang HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    });
    // Waiting for the recorded request makes sure the client is inside the hanging answer before
    // Stop runs.
    ASSERT_TRUE(server.WaitForRequests(1));
    server.Stop();  // would never return if the hanging handler were not released
    client.join();
}

}  // namespace
}  // namespace daduzo::testing
