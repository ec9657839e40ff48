// Changing a server's text of an event by what the user changed in the
// calendar, so that what the calendar does not hold (LOCATION, ATTENDEE,
// ORGANIZER, further alarms, zones, X- properties, CATEGORIES, URL, a
// DESCRIPTION longer than the comments can be) survives an edit.
//
// The calendar's own export of the event (ical_objects_of) as both sides
// last agreed on it and as it is now tell what changed: per component (the
// series or one-time event, and each changed occurrence by its
// RECURRENCE-ID) and per group of properties:
//   DTSTART, DTEND, DURATION          (the time)
//   RRULE, RDATE, EXDATE              (the recurrence)
//   SUMMARY; DESCRIPTION; PRIORITY; STATUS with X-DRAVIX-STATUS;
//   the notice: the first VALARM whose TRIGGER is a length of time from
//     the start, the alarm the import reads as the notice. Only its TRIGGER is
//     replaced (its ACTION, DESCRIPTION and the other alarms stay); a
//     notice added adds the export's alarm, one taken away removes it.
// A changed group replaces that group in the server's component; all else
// of the server's text stays as it is. A DESCRIPTION whose comments are the
// server's cut to what the calendar holds (import_text_max) is no change.
// A component new in the calendar is added whole, one gone is removed. In
// each component changed, DTSTAMP becomes now and, when its time or
// recurrence changed, SEQUENCE goes up by one, as the organizer of an event
// does. The VTIMEZONEs the export needs and the server's text lacks are
// added.
//
// The merge is refused (the caller sends the plain export) when a text does
// not read as one event of one UID, the UIDs differ, a component the user
// changed is no longer in the server's text, or the merged text, read
// again, lacks a component of the calendar's (zones of the server's that
// read otherwise once written).
#pragma once

#include <ctime>
#include <map>
#include <string>

// 0 with merged set; -1 when the merge is refused.
int ical_merge_changes(const std::string& server, const std::string& agreed, const std::string& ours, std::time_t now,
                       std::string& merged);

// The VEVENTs of one event's text, each as its text, by its RECURRENCE-ID
// in UTC unless it is a date (floating times as local time; "" for the
// series or one-time event).
// Empty when the text does not read as one event of one UID.
std::map<std::string, std::string> ical_parts_of(const std::string& text);
