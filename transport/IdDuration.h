// A wait given in milliseconds as the time-out errors of the line protocols
// name it: "5 minutes", "1 minute", "30 seconds", "200 milliseconds".
#pragma once

#include <string>

std::string DurationText(int ms);
