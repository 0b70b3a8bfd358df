// EXTRCTTK: fields of a delimited text.
#pragma once

#include <string>
