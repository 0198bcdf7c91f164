#pragma once
// PostgreSQL types as field types, and values in the server's text form as FieldValues.
//
// The connection is set up (PgConnection.cpp) so that the text forms are fixed: client encoding
// UTF8, DateStyle ISO, TimeZone UTC, lc_monetary C. Texts come back in the system code page;
// dates and times as date-time values (days from 30 December 1899), timestamps with a time zone
// in the user's local time.
//
// Field types, for result columns and table fields alike:
//   char(n), varchar(n)                ftString, size n (a char(3) column holds date codes)
//   name                               ftString, size 63
//   text, varchar, bpchar (no length), json, jsonb, xml
//                                      ftMemo in tables and for result columns read straight
//                                      from a table; a computed text column (an expression,
//                                      a literal) is ftString of size 0, which TQuery measures,
//                                      so that 'a' || b prints as text and not as a memo
//   smallint / integer                 ftSmallint / ftInteger
//   bigint                             ftLargeint: exact, printed as digits like the other
//                                      integers; ftFloat would show COUNT(*) (a bigint) as "3."
//                                      with five blanked decimals, and lose digits past 2^53
//   real, double precision             ftFloat
//   numeric(p,s)                       ftBCD, size s (0 without a declared scale)
//   money                              ftCurrency
//   boolean                            ftBoolean
//   date / time, timetz / timestamp, timestamptz    ftDate / ftTime / ftDateTime
//   bytea                              ftBlob
//   anything else (uuid, interval, arrays, enums, domains of results, ...)   ftString of
//                                      size 0 holding the server's text
// Serial and identity columns become ftAutoInc in table definitions (PgCatalog.cpp).
//
// Values: integers as Integer (booleans 1/0), floating point, numeric and money as Float, dates
// and times as Float date-time values, bytea as Bytes of the raw bytes, everything else as
// Bytes of text. A date the calendar cannot hold (infinity, years past 9999 or before 1) stays
// text, so nothing is lost.
#include <cstdint>
#include <string_view>

#include "db/Engine.h"

using PgOid = uint32_t;

// How a column's text values are read.
enum class PgValueKind : uint8_t {
  Text,
  Integer,
  Float,
  Money,
  Boolean,
  Date,
  Time,
  Timestamp,
  TimestampTz,
  Bytea,
};

struct PgColumnType {
  ColumnInfo info;
  PgValueKind kind = PgValueKind::Text;
};

// The type of a column with type `oid` and modifier `typmod` (-1: none). `stored`: the column is
// a table's own (a table definition, or a result column read straight from a table).
PgColumnType PgTypeOf(PgOid oid, int32_t typmod, bool stored);

// One value in the server's text form (UTF-8).
FieldValue PgValue(PgValueKind kind, std::string_view text);

// The date-time value of an ISO date, time or timestamp as the server writes them
// ("1999-01-02", "13:45:00.5", "1999-01-02 13:45:00+00", "0044-03-15 BC"); a time zone
// offset is ignored. False for texts outside the calendar the program holds (years 1..9999).
bool PgDateTimeValue(std::string_view text, bool toLocalTime, double& value);
