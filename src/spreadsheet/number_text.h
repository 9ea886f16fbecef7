#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kiosdeck::spreadsheet {

// The text form of a number cell's stored value (the XML lexical form, e.g. "81234567890",
// "8.123456789E10", "1.5"). Whole numbers read as whole numbers with all their digits
// ("81234567890", never "8.1234567890e+10"); other values as the shortest text that reads back as
// the same double ("1.5", "1e+300"); every zero is "0". Nothing when `lexical` is not a number.
std::optional<std::string> number_text(std::string_view lexical);

// The value of a lexical number; nothing when it is not one, or not finite.
std::optional<double> parse_number(std::string_view lexical);

// How a date-formatted serial number is shown.
enum class DateShape { date, time };

// A date serial as ISO 8601 text: "2021-09-14" for a whole day, "2021-09-14T08:30:05" with a time
// of day, "08:30:05" for a time format on a serial below one day. `date1904`: the workbook counts
// days from 1904-01-01 instead of 1899-12-31 (whose serial 60 is the leap day 1900 never had).
// Nothing for serials outside years 1900 (1904) to 9999; the caller then shows the number.
std::optional<std::string> date_serial_text(double serial, bool date1904, DateShape shape);

}  // namespace kiosdeck::spreadsheet
