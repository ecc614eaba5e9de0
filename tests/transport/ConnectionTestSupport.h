// Helpers shared by the transport tests: a client connected to a scripted
// loopback server, an in-memory I/O handler for queue internals, and
// recorders for status texts and work events.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/ScriptedServer.h"
#include "transport/IdIOHandler.h"
#include "transport/IdTCPClient.h"

namespace transporttest {

// A client connected to 127.0.0.1:<server port>. The client goes first, so
// the server sees the close and its transcript ends.
struct Connected {
    explicit Connected(testsupport::ServerScript script) : server(std::move(script)) {
        client.SetHost("127.0.0.1");
        client.SetPort(server.Port());
        client.OpenConnection();
    }
    std::string Transcript() {
        client.CloseConnection();
        return server.Transcript();
    }
    testsupport::ScriptedServer server;
    TIdTCPClient client;
};

// An I/O handler over chunks held in memory: every receive hands out the next
// chunk (or part of it), and 0 once the chunks are gone and closeAtEnd is set.
class MemoryIOHandler : public TIdIOHandler {
public:
    explicit MemoryIOHandler(std::vector<std::string> input = {}) : chunks(input.begin(), input.end()) {
        Activate();
    }
    bool WaitReadable(int) override { return !chunks.empty() || closeAtEnd; }
    int ReceiveInto(void* buffer, int length) override {
        if (beforeReceive) beforeReceive();
        ++receives;
        if (chunks.empty()) return 0;
        std::string& front = chunks.front();
        const int n = std::min<int>(length, static_cast<int>(front.size()));
        front.copy(static_cast<char*>(buffer), static_cast<size_t>(n));
        front.erase(0, static_cast<size_t>(n));
        if (front.empty()) chunks.pop_front();
        return n;
    }
    int SendFrom(const void* buffer, int length) override {
        sends.emplace_back(static_cast<const char*>(buffer), static_cast<size_t>(length));
        return length;
    }
    std::string Sent() const {
        std::string all;
        for (const std::string& s : sends) all += s;
        return all;
    }

    std::deque<std::string> chunks;
    bool closeAtEnd = true;
    std::function<void()> beforeReceive;
    int receives = 0;
    std::vector<std::string> sends;
};

// Records the status texts a component reports.
struct StatusLog {
    void Attach(TIdComponent& component) {
        component.OnStatus = [this](platform::TComponent*, TIdStatus, const std::string& text) {
            texts.push_back(text);
        };
    }
    int Count(const std::string& text) const {
        int n = 0;
        for (const std::string& t : texts) n += t == text;
        return n;
    }
    std::vector<std::string> texts;
};

}  // namespace transporttest
