// The lookups of our Winsock 2 library (see WinSock2.h): host names and
// addresses through the system resolver, services and protocols, and the
// address texts (inet_addr, inet_ntoa). Their answers live, as Winsock keeps
// them, in storage of each thread that the thread's next lookup of the same
// kind overwrites; the entries handed out point into it.

#include "platform/WinSock2Posix.h"
// after the POSIX side
#include "platform/WinSock2.h"
#include "platform/WinSock2Errors.h"
#include "platform/WinSock2Startup.h"

namespace platform::ws2 {

namespace {

// Storage for the answers of the lookup functions, one per thread, as
// Winsock keeps them: valid until the thread's next lookup.
struct THostStorage {
    // The entry's h_name points at this string's characters, so replacing the text means setting
    // the pointer again, as Fill does.
    std::string name;
    std::vector<std::string> addresses;  // 4 bytes each
    // Points at the bytes inside addresses and must be rebuilt whenever that vector changes; a
    // null pointer ends the list.
    std::vector<char*> addressList;
    // An empty alias list, not a null one, so a caller can walk h_aliases without a check.
    char* noAliases[1] = {nullptr};
    hostent entry{};

    // Moves both arguments into the storage before any pointer is taken: a short string keeps its
    // characters inside the string object, so a pointer taken before the move would refer to the
    // wrong place.
    hostent* Fill(std::string officialName, std::vector<std::string> found) {
        name = std::move(officialName);
        addresses = std::move(found);
        addressList.clear();
        // The loop goes by reference because a copy would die with each round and leave its
        // pointer dangling.
        for (std::string& address : addresses) addressList.push_back(address.data());
        addressList.push_back(nullptr);
        entry.h_name = name.data();
        entry.h_aliases = noAliases;
        entry.h_addrtype = AF_INET;
        entry.h_length = 4;
        entry.h_addr_list = addressList.data();
        return &entry;
    }
};

// The strings and the alias list back the pointers in entry, so they are changed together, by
// StoreService.
struct TServiceStorage {
    std::string name;
    std::string protocol;
    std::vector<std::string> aliases;
    std::vector<char*> aliasList;
    servent entry{};
};

struct TProtocolStorage {
    std::string name;
    std::vector<std::string> aliases;
    std::vector<char*> aliasList;
    protoent entry{};
};

thread_local THostStorage hostStorage;
thread_local TServiceStorage serviceStorage;
thread_local TProtocolStorage protocolStorage;
thread_local char ntoaBuffer[16];

// Builds the null-terminated array that the C entries expect. Its pointers refer to the caller's
// strings, so texts must stay unchanged and in place as long as the list is used. An empty vector
// gives a list with just the null pointer.
std::vector<char*> ListOf(std::vector<std::string>& texts) {
    std::vector<char*> list;
    for (std::string& text : texts) list.push_back(text.data());
    list.push_back(nullptr);
    return list;
}

// Deep-copies the entry into the thread's storage. The strings of found lie in a buffer on the
// calling lookup's stack and would be gone once that lookup returns.
servent* StoreService(const struct ::servent& found) {
    TServiceStorage& s = serviceStorage;
    s.name = found.s_name ? found.s_name : "";
    s.protocol = found.s_proto ? found.s_proto : "";
    s.aliases.clear();
    for (char** alias = found.s_aliases; alias && *alias; ++alias) s.aliases.emplace_back(*alias);
    s.aliasList = ListOf(s.aliases);
    s.entry.s_name = s.name.data();
    s.entry.s_aliases = s.aliasList.data();
    // The port stays in network byte order and the cast keeps its 16 bits. On a little-endian
    // machine port 443 (0x01BB) arrives as 0xBB01 and is stored as -17663; read as unsigned and
    // swapped, it is 443 again.
    s.entry.s_port = static_cast<short>(found.s_port);
    s.entry.s_proto = s.protocol.data();
    return &s.entry;
}

// Copies a protocol entry in the same way as StoreService, for the same reason: the source strings
// end with the caller's buffer.
protoent* StoreProtocol(const struct ::protoent& found) {
    TProtocolStorage& s = protocolStorage;
    s.name = found.p_name ? found.p_name : "";
    s.aliases.clear();
    for (char** alias = found.p_aliases; alias && *alias; ++alias) s.aliases.emplace_back(*alias);
    s.aliasList = ListOf(s.aliases);
    s.entry.p_name = s.name.data();
    s.entry.p_aliases = s.aliasList.data();
    s.entry.p_proto = static_cast<short>(found.p_proto);
    return &s.entry;
}

}  // namespace

// The resolver's answer for a name: its IPv4 addresses in order, without
// repeats (the resolver lists one address once per socket type).
hostent* gethostbyname(const char* name) {
    // Started has already recorded the error, so the lookups just return here.
    if (!Started()) return nullptr;
    if (!name) {
        WSASetLastError(WSAEFAULT);
        return nullptr;
    }
    addrinfo hints{};
    // The system's own constant: the plain AF_INET, as used in Fill, is the Winsock one after the
    // macros are removed.
    hints.ai_family = posix::afInet;
    hints.ai_socktype = ::SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    const int result = ::getaddrinfo(name, nullptr, &hints, &found);
    if (result != 0) {
        WSASetLastError(CodeOfResolver(result));
        return nullptr;
    }
    // The name is copied before freeaddrinfo, which releases ai_canonname with the list; without a
    // canonical name the name asked for stands in.
    std::string official = found->ai_canonname ? found->ai_canonname : name;
    std::vector<std::string> addresses;
    for (addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family != posix::afInet || !entry->ai_addr) continue;
        posix::posixSockaddrIn address;
        std::memcpy(&address, entry->ai_addr, sizeof address);
        std::string bytes(reinterpret_cast<const char*>(&address.sin_addr.s_addr), 4);
        // A linear search keeps the resolver's order of preference, which sorting would lose.
        if (std::find(addresses.begin(), addresses.end(), bytes) == addresses.end()) addresses.push_back(bytes);
    }
    ::freeaddrinfo(found);
    if (addresses.empty()) {
        WSASetLastError(WSANO_DATA);
        return nullptr;
    }
    return hostStorage.Fill(std::move(official), std::move(addresses));
}

// Finds the name of an IPv4 address given as 4 bytes in network order. A larger len is accepted
// and just the first 4 bytes are read. The pointer and length are checked before the type, so a
// null addr gives WSAEFAULT whatever the type.
hostent* gethostbyaddr(const char* addr, int len, int type) {
    if (!Started()) return nullptr;
    if (!addr || len < 4) {
        WSASetLastError(WSAEFAULT);
        return nullptr;
    }
    if (type != AF_INET) {
        WSASetLastError(WSAEAFNOSUPPORT);
        return nullptr;
    }
    posix::posixSockaddrIn address{};
    address.sin_family = posix::afInet;
    std::memcpy(&address.sin_addr.s_addr, addr, 4);
    char host[1025];
    // NI_NAMEREQD makes an address without a name fail; otherwise the resolver would answer with
    // the address as text.
    const int result = ::getnameinfo(reinterpret_cast<const posix::posixSockaddr*>(&address), sizeof address,
                                     host, sizeof host, nullptr, 0, NI_NAMEREQD);
    if (result != 0) {
        WSASetLastError(CodeOfResolver(result));
        return nullptr;
    }
    // The 4 bytes are copied before Fill overwrites the storage, so addr may point into this
    // thread's previous answer.
    return hostStorage.Fill(host, {std::string(addr, 4)});
}

int gethostname(char* name, int namelen) {
    if (!Started()) return SOCKET_ERROR;
    if (!name || namelen <= 0) return Fail(WSAEFAULT);
    if (::gethostname(name, static_cast<size_t>(namelen)) < 0) return Fail(WSAEFAULT);
    // POSIX does not promise a closing zero when the name is cut to fit, so the last byte is set
    // here.
    name[namelen - 1] = '\0';
    return 0;
}

servent* getservbyname(const char* name, const char* proto) {
    if (!Started()) return nullptr;
    if (!name) {
        WSASetLastError(WSAEFAULT);
        return nullptr;
    }
    struct ::servent entry;
    struct ::servent* found = nullptr;
    char buffer[4096];
    // The reentrant call can return 0 and still leave found null, which means no match; both
    // outcomes become WSANO_DATA. The strings of entry lie in buffer, so StoreService must copy
    // them before this function returns.
    if (::getservbyname_r(name, proto, &entry, buffer, sizeof buffer, &found) != 0 || !found) {
        WSASetLastError(WSANO_DATA);
        return nullptr;
    }
    return StoreService(*found);
}

// The port is expected in network byte order and passed on as it is; a null proto matches any
// protocol.
servent* getservbyport(int port, const char* proto) {
    if (!Started()) return nullptr;
    struct ::servent entry;
    struct ::servent* found = nullptr;
    char buffer[4096];
    if (::getservbyport_r(port, proto, &entry, buffer, sizeof buffer, &found) != 0 || !found) {
        WSASetLastError(WSANO_DATA);
        return nullptr;
    }
    return StoreService(*found);
}

protoent* getprotobyname(const char* name) {
    if (!Started()) return nullptr;
    if (!name) {
        WSASetLastError(WSAEFAULT);
        return nullptr;
    }
    struct ::protoent entry;
    struct ::protoent* found = nullptr;
    char buffer[1024];
    // As in getservbyname, a zero result with a null found means no match.
    if (::getprotobyname_r(name, &entry, buffer, sizeof buffer, &found) != 0 || !found) {
        WSASetLastError(WSANO_DATA);
        return nullptr;
    }
    return StoreProtocol(*found);
}

protoent* getprotobynumber(int number) {
    if (!Started()) return nullptr;
    struct ::protoent entry;
    struct ::protoent* found = nullptr;
    char buffer[1024];
    if (::getprotobynumber_r(number, &entry, buffer, sizeof buffer, &found) != 0 || !found) {
        WSASetLastError(WSANO_DATA);
        return nullptr;
    }
    return StoreProtocol(*found);
}

u_long inet_addr(const char* cp) {
    struct ::in_addr address;
    if (!cp || ::inet_aton(cp, &address) == 0) return INADDR_NONE;
    return address.s_addr;
}

// Prints the bytes in memory order, which is network order, so no swap is needed on any machine.
// Each call overwrites the thread's buffer: two calls within one print statement would show the
// same text twice.
char* inet_ntoa(in_addr in) {
    const u_char* b = &in.S_un.S_un_b.s_b1;
    std::snprintf(ntoaBuffer, sizeof ntoaBuffer, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return ntoaBuffer;
}

}  // namespace platform::ws2
