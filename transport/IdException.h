// The root of every error of the network library, and its silent variant
// (an error that ends an operation but is no failure to report).
#pragma once

#include "platform/SysUtils.h"

class EIdException : public platform::Exception {
public:
    using platform::Exception::Exception;
};

class EIdSilentException : public EIdException {
public:
    using EIdException::EIdException;
};
