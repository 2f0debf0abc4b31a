#pragma once

// The stand-in service on loopback with its state, for the tests of its routes: signs accounts in
// without the code flow and sends plain requests.

#include <gtest/gtest.h>

#include <string>

#include "core/network/soup_http_client.h"
#include "tests/core/async/run_task.h"
#include "tools/dev_service/dev_service.h"
#include "tools/dev_service/dev_service_state.h"

namespace corvanta::test {

struct DevReply {
  int status = 0;
  std::string body;
};

class DevServiceHost {
 public:
  DevServiceHost() {
    dev::registerDefaultRoutes(service, state);
    std::string error;
    EXPECT_TRUE(service.listen(0, &error)) << error;
  }

  // Signs in the account of `phone` on `device` and answers its access token.
  std::string signIn(const std::string& phone = "+15550000001", const std::string& device = "dev") {
    return state.openSession(dev::DevServiceState::userForPhone(phone), device, "linux").accessToken;
  }

  // Sends a request below "/api/v1"; an empty `token` sends no authorization.
  DevReply send(std::string method, const std::string& path, const std::string& token, std::string body = {},
                network::HttpHeaders headers = {}) {
    network::HttpRequest request;
    request.method = std::move(method);
    request.url = service.baseUrl() + path;
    request.body = std::move(body);
    request.headers = std::move(headers);
    if (!token.empty()) request.headers.set("authorization", "Bearer " + token);
    return runTask(exchange(client_, std::move(request))).get();
  }

  // Sends a request to the stand-in's own controls below "/dev".
  DevReply sendControl(std::string method, const std::string& path, std::string body = {}) {
    network::HttpRequest request;
    request.method = std::move(method);
    request.url = "http://127.0.0.1:" + std::to_string(service.port()) + path;
    request.body = std::move(body);
    return runTask(exchange(client_, std::move(request))).get();
  }

  dev::DevServiceState state;  // outlives the routes that use it
  dev::DevService service;

 private:
  static async::Task<DevReply> exchange(network::SoupHttpClient& client, network::HttpRequest request) {
    auto response = co_await client.send(std::move(request));
    std::string body = co_await network::readAll(response.body);
    co_return DevReply{response.status, std::move(body)};
  }

  network::SoupHttpClient client_;
};

}  // namespace corvanta::test
