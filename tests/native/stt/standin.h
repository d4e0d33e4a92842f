#pragma once
// The stand-in server, as a native test sees it: its URLs from the environment that with-services sets,
// and its control API (scripts, config, the log of what it received).
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "text/json.h"

namespace norvu::testing {

class Standin {
 public:
  std::string http, https, ws, wss, ca_file;

  // Empty when the test runs without the stand-in.
  static std::optional<Standin> from_env() {
    const char* control = std::getenv("NORVU_STANDIN_CONTROL");
    if (control == nullptr || *control == '\0') return std::nullopt;
    Standin s;
    s.control_ = control;
    s.http = env("NORVU_STANDIN_HTTP");
    s.https = env("NORVU_STANDIN_HTTPS");
    s.ws = env("NORVU_STANDIN_WS");
    s.wss = env("NORVU_STANDIN_WSS");
    s.ca_file = env("NORVU_TEST_CA_FILE");
    return s;
  }

  void reset() { call("POST", "reset", Json::object()); }
  void script(const std::string& route, const Json& answer) {
    // An array is sent as a list of answers, so an array can't be given as one single answer.
    const bool many = answer.is_array();
    call("POST", "script", Json{{"route", route}, {many ? "answers" : "answer", answer}});
  }
  void config(const Json& partial) { call("POST", "config", partial); }
  // Requests received on a route ("stt.token", "listen"), oldest first.
  Json requests(const std::string& route) { return call("GET", "requests?route=" + route); }

 private:
  static std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v == nullptr ? std::string() : std::string(v);
  }

  Json call(const std::string& method, const std::string& action,
                      const std::optional<Json>& body = std::nullopt) {
    namespace beast = boost::beast;
    namespace bhttp = beast::http;
    // control_ is "http://127.0.0.1:PORT/__standin".
    const std::string rest = control_.substr(control_.find("://") + 3);
    const std::string authority = rest.substr(0, rest.find('/'));
    const std::string base_path = rest.substr(rest.find('/'));
    const std::string host = authority.substr(0, authority.rfind(':'));
    const std::string port = authority.substr(authority.rfind(':') + 1);

    boost::asio::io_context io;
    boost::asio::ip::tcp::resolver resolver(io);
    beast::tcp_stream stream(io);
    stream.connect(resolver.resolve(host, port));
    // 11 is how Beast writes HTTP 1.1, a version that requires the Host header set below.
    bhttp::request<bhttp::string_body> request(method == "POST" ? bhttp::verb::post : bhttp::verb::get,
                                               base_path + "/" + action, 11);
    request.set(bhttp::field::host, authority);
    if (body) {
      request.set(bhttp::field::content_type, "application/json");
      request.body() = body->dump();
    }
    // Works out Content-Length from the body, so it must follow the assignment of the body.
    request.prepare_payload();
    bhttp::write(stream, request);
    beast::flat_buffer buffer;
    bhttp::response<bhttp::string_body> response;
    bhttp::read(stream, buffer, response);
    // Redirects are not followed; they count as errors too.
    if (response.result_int() >= 300)
      throw std::runtime_error("standin " + action + ": " + std::to_string(response.result_int()) + " " + response.body());
    return Json::parse(response.body());
  }

  std::string control_;
};

}  // namespace norvu::testing
