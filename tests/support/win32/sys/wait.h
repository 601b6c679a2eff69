// The exit status of a program that a test ran: on Windows, _pclose gives
// the exit code itself.
#pragma once
#define WIFEXITED(status) ((status) != -1)
#define WEXITSTATUS(status) (status)
