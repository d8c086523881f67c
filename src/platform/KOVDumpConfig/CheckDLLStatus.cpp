/*
 * Starts a record at status 0, the value CheckOne gives a met requirement.
 */
#include "KOVDumpConfig.h"

CheckDLLStatus::CheckDLLStatus() : status(0) {}
CheckDLLStatus::~CheckDLLStatus() = default;
