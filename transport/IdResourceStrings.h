// The network library's fixed message texts. Texts marked printf-like are
// filled with Format; \r\n stands for CR LF.
#pragma once

// ---- Socket stack and Winsock binding ---------------------------------------
inline constexpr const char* RSStackError = "Socket Error # %d\r\n%s";  // printf-like: code, text
// As inline constexpr pointers these texts have one definition however many sources include the
// header. A text with a conversion has to pass through Format first: "abc" gives "abc is not a
// valid IP address."
inline constexpr const char* RSStackInvalidIP = "%s is not a valid IP address.";
inline constexpr const char* RSInvalidServiceName = "%s is not a valid service.";
inline constexpr const char* RSStackInitializationFailed = "Winsock Initialization Error.";
inline constexpr const char* RSSetSizeExceeded = "Set Size Exceeded.";
inline constexpr const char* RSCannotAllocateSocket = "Cannot allocate socket.";
// This text and the next take a string, not a number, so an error code has to be turned into text
// before it is passed.
inline constexpr const char* RSWS2LoadError = "Error on loading Winsock2 library (%s)";
inline constexpr const char* RSWS2CallError = "Error on call Winsock2 library function %s";

// The texts of the socket error codes.
inline constexpr const char* RSStackEINTR = "Interrupted system call.";
inline constexpr const char* RSStackEBADF = "Bad file number.";
inline constexpr const char* RSStackEACCES = "Access denied.";
inline constexpr const char* RSStackEFAULT = "Bad address.";
inline constexpr const char* RSStackEINVAL = "Invalid argument.";
inline constexpr const char* RSStackEMFILE = "Too many open files.";
// The text ends in a blank, which a comparison or a joined message has to allow for. In
// TIdSocketHandle this error code means that a send or receive slice ran out, and the wait goes on
// until its limit has passed.
inline constexpr const char* RSStackEWOULDBLOCK = "Operation would block. ";
inline constexpr const char* RSStackEINPROGRESS = "Operation now in progress.";
inline constexpr const char* RSStackEALREADY = "Operation already in progress.";
inline constexpr const char* RSStackENOTSOCK = "Socket operation on non-socket.";
inline constexpr const char* RSStackEDESTADDRREQ = "Destination address required.";
inline constexpr const char* RSStackEMSGSIZE = "Message too long.";
inline constexpr const char* RSStackEPROTOTYPE = "Protocol wrong type for socket.";
inline constexpr const char* RSStackENOPROTOOPT = "Bad protocol option.";
inline constexpr const char* RSStackEPROTONOSUPPORT = "Protocol not supported.";
inline constexpr const char* RSStackESOCKTNOSUPPORT = "Socket type not supported.";
inline constexpr const char* RSStackEOPNOTSUPP = "Operation not supported on socket.";
inline constexpr const char* RSStackEPFNOSUPPORT = "Protocol family not supported.";
inline constexpr const char* RSStackEAFNOSUPPORT = "Address family not supported by protocol family.";
// A bind through TIdSocketHandle does not report this code as such: TryBindOnce answers false for
// it, and BindLocal then tries the next port of the range or raises RSCouldNotBindSocket.
inline constexpr const char* RSStackEADDRINUSE = "Address already in use.";
inline constexpr const char* RSStackEADDRNOTAVAIL = "Cannot assign requested address.";
inline constexpr const char* RSStackENETDOWN = "Network is down.";
inline constexpr const char* RSStackENETUNREACH = "Network is unreachable.";
inline constexpr const char* RSStackENETRESET = "Net dropped connection or reset.";
inline constexpr const char* RSStackECONNABORTED = "Software caused connection abort.";
inline constexpr const char* RSStackECONNRESET = "Connection reset by peer.";
inline constexpr const char* RSStackENOBUFS = "No buffer space available.";
inline constexpr const char* RSStackEISCONN = "Socket is already connected.";
inline constexpr const char* RSStackENOTCONN = "Socket is not connected.";
// The socket API gives this error once a direction has been shut down, which can be before the
// close: ShutAndClose shuts the sending side first and closes afterwards.
inline constexpr const char* RSStackESHUTDOWN = "Cannot send or receive after socket is closed.";
inline constexpr const char* RSStackETOOMANYREFS = "Too many references, cannot splice.";
// Belongs to the system's own error code. A send that outlasts the limit set on the handle carries
// RSWriteTimeout instead.
inline constexpr const char* RSStackETIMEDOUT = "Connection timed out.";
inline constexpr const char* RSStackECONNREFUSED = "Connection refused.";
inline constexpr const char* RSStackELOOP = "Too many levels of symbolic links.";
inline constexpr const char* RSStackENAMETOOLONG = "File name too long.";
inline constexpr const char* RSStackEHOSTDOWN = "Host is down.";
inline constexpr const char* RSStackEHOSTUNREACH = "No route to host.";
// Has no full stop, unlike its neighbours, so code that joins these texts cannot count on one.
inline constexpr const char* RSStackENOTEMPTY = "Directory not empty";
// A failure of the name lookup, not of a call on a socket.
inline constexpr const char* RSStackHOST_NOT_FOUND = "Host not found.";

// ---- Socket handle ----------------------------------------------------------
inline constexpr const char* RSCouldNotBindSocket = "Could not bind socket. Address and port are already in use.";
// BindLocal passes ClientPortMin, then ClientPortMax, and raises this before any bind when they
// are reversed: 5000 and 4000 give "Invalid Port Range (5000 - 4000)".
inline constexpr const char* RSInvalidPortRange = "Invalid Port Range (%d - %d)";
// Lowest port first here too, although BindInRange tries the ports from the highest down. It is
// raised once each port of the range was found in use.
inline constexpr const char* RSCannotBindRange = "Can not bind in port range (%d - %d)";
// TIdSocketHandle raises this when it holds no socket, or when a turn for the window closed the
// socket or destroyed the handle. A close by the peer shows differently there: ReceiveWithin
// returns 0.
inline constexpr const char* RSConnectionClosedGracefully = "Connection Closed Gracefully.";

// ---- Status texts and the anti-freeze ---------------------------------------
inline constexpr const char* RSStatusResolving = "Resolving hostname %s.";
inline constexpr const char* RSStatusConnecting = "Connecting to %s.";
inline constexpr const char* RSStatusConnected = "Connected.";
inline constexpr const char* RSStatusDisconnecting = "Disconnecting.";
inline constexpr const char* RSStatusDisconnected = "Disconnected.";
// Passes a ready-made text through Format unchanged. A percent sign in that text does no harm,
// since it arrives as an argument and not as the format.
inline constexpr const char* RSStatusText = "%s";
// The socket waits reach the anti-freeze through the single global CurrentAntiFreeze, which has
// room for one object.
inline constexpr const char* RSOnlyOneAntiFreeze = "Only one TIdAntiFreeze can exist per application.";

// ---- Connection, client and SOCKS (RSConnectionClosedGracefully is above) ----
inline constexpr const char* RSNotConnected = "Not Connected";
inline constexpr const char* RSNotEnoughDataInBuffer = "Not enough data in buffer.";
inline constexpr const char* RSNoDataToRead = "No data to read.";
inline constexpr const char* RSFileNotFound = "File \"%s\" not found";  // printf-like: path
inline constexpr const char* RSObjectTypeNotSupported = "Object type not supported.";
// The handle's own waits do not raise on a read limit: ReceiveWithin returns kReceiveTimedOut and
// WaitReadable returns false, so making an error of it is left to the caller.
inline constexpr const char* RSReadTimeout = "Read Timeout";
inline constexpr const char* RSReadLnMaxLineLengthExceeded = "Max line length exceeded.";
// Our own texts: a reply past its bounds, a send the peer did not take in time.
inline constexpr const char* RSReplyTooLong =
    "The server's reply is too long (more than %d lines or %d bytes).";  // printf-like: lines, bytes
// SendFrom raises this with EIdWriteTimeout when the earlier of WriteTimeout and Deadline has
// passed and the last try still took no bytes.
inline constexpr const char* RSWriteTimeout = "Write Timeout";
// Same wording as RSStatusDisconnected, so a handler cannot tell an error from a status message by
// the text alone.
inline constexpr const char* RSClosedSocket = "Disconnected.";
inline constexpr const char* RSAlreadyConnected = "Already connected.";
inline constexpr const char* RSConnectTimeout = "Connect timed out.";

// This text and the next two match the three refusals a SOCKS4 server can answer.
inline constexpr const char* RSSocksRequestFailed = "Request rejected or failed.";
inline constexpr const char* RSSocksRequestServerFailed = "Request rejected because SOCKS server cannot connect.";
inline constexpr const char* RSSocksRequestIdentFailed =
    "Request rejected because the client program and identd report different user-ids.";
inline constexpr const char* RSSocksUnknownError = "Unknown socks error.";
inline constexpr const char* RSSocksServerRespondError = "Socks server did not respond.";
inline constexpr const char* RSSocksAuthMethodError = "Invalid socks authentication method.";
inline constexpr const char* RSSocksAuthError = "Authentication error to socks server.";
// From here to RSSocksServerAddressError the texts stand in the order of the SOCKS5 reply codes 1
// to 8.
inline constexpr const char* RSSocksServerGeneralError = "General SOCKS server failure.";
inline constexpr const char* RSSocksServerPermissionError = "Connection not allowed by ruleset.";
inline constexpr const char* RSSocksServerNetUnreachableError = "Network unreachable.";
inline constexpr const char* RSSocksServerHostUnreachableError = "Host unreachable.";
// Worded like RSStackECONNREFUSED, but here the proxy was reached and reports that the target
// refused.
inline constexpr const char* RSSocksServerConnectionRefusedError = "Connection refused.";
inline constexpr const char* RSSocksServerTTLExpiredError = "TTL expired.";
inline constexpr const char* RSSocksServerCommandError = "Command not supported.";
inline constexpr const char* RSSocksServerAddressError = "Address type not supported.";
// Our own texts: a field too long for its one-byte length, an address type we cannot read past.
inline constexpr const char* RSSocksFieldTooLong = "SOCKS %s is longer than 255 bytes.";  // printf-like: field name
// The conversion is %d, so the address type goes in as an integer, unlike the field name above.
inline constexpr const char* RSSocksUnknownAddressType = "Socks server answered an unknown address type (%d).";

// ---- TLS sessions -------------------------------------------------------------
inline constexpr const char* RSTLSHandshakeFailed = "TLS handshake with the server failed: %s";  // printf-like: reason
// This reason and the next two start in lower case and bring their own full stop, because
// RSTLSHandshakeFailed ends in its bare %s: "TLS handshake with the server failed: the server did
// not answer in time."
inline constexpr const char* RSTLSNoAnswer = "the server did not answer in time.";
inline constexpr const char* RSTLSPeerClosed = "the server closed the connection.";
inline constexpr const char* RSTLSNoCertificate = "the server sent no certificate.";
inline constexpr const char* RSTLSUntrusted = "The server's certificate is not trusted: %s.";  // printf-like: why
// The reasons from here to RSTLSUntrustedRoot have no full stop, because RSTLSUntrusted sets one
// after its %s: "The server's certificate is not trusted: it has expired." A new reason has to
// keep to this form.
inline constexpr const char* RSTLSExpired = "it has expired";
inline constexpr const char* RSTLSNotYetValid = "it is not valid yet";
inline constexpr const char* RSTLSSelfSigned = "it is self-signed and not among the trusted certificates";
inline constexpr const char* RSTLSUnknownIssuer = "it was not issued by a trusted certificate authority";
inline constexpr const char* RSTLSUntrustedRoot = "its chain ends in an authority that is not trusted";
inline constexpr const char* RSTLSHostMismatch =
    "The server's certificate was issued for another host, not for %s.";  // printf-like: host
// Bytes that come before the handshake are neither encrypted nor authenticated, so they cannot
// count as part of the TLS session.
inline constexpr const char* RSTLSUnexpectedData =
    "The server sent data before the TLS handshake; the connection was closed.";
inline constexpr const char* RSTLSStartRefused = "The server refused to start TLS: %s";  // printf-like: reply text
// Nothing follows the %s in this text and the next two, so the message ends exactly as the reason
// does.
inline constexpr const char* RSTLSReceiveFailed = "TLS error while receiving: %s";  // printf-like: reason
inline constexpr const char* RSTLSSendFailed = "TLS error while sending: %s";        // printf-like: reason
inline constexpr const char* RSTLSSetupFailed = "TLS could not be set up: %s";        // printf-like: reason
inline constexpr const char* RSTLSAlreadyActive = "TLS is already on for this connection.";
inline constexpr const char* RSTLSNeedsSocketHandler = "TLS needs the socket I/O handler.";
