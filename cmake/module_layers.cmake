# The layers of src/, lowest first: "<layer>: <modules>". A module may link modules of its own layer
# or of a layer below, never one above; within a layer the links may not close a cycle. A folder
# under src/ that is not listed here has no place yet and stops the configure step until it gets one.
#
# base            the operating system's layer and what every module may use: small helpers, the
#                 ciphers, the log, reading zip archives
# infrastructure  fixed constants and config.json, the HTTP client, the HTTP server (which knows no
#                 module above it)
# storage         the database, session files, the live-message queue any thread appends to
# domain          the marketplace checks, the browser driver, spreadsheets, the alert sound and the
#                 status history: each knows storage but not the others' owners
# monitor         profile refresh with its alerts, session ownership, dashboard totals
# actions         the bot, the browser windows, the log-in flows
# services        the user-facing actions, above every domain module
# web             the API and page handlers, above every service
# assembly        start-up order, the route table, shutdown
set(KD_MODULE_LAYERS
  "base: platform helpers encryption prettylog ziparchive"
  "infrastructure: configs httpclient httpserver"
  "storage: database pcookies livequeue"
  "domain: crawler webdriver spreadsheet notification history"
  "monitor: monitor"
  "actions: botengine process automation"
  "services: services"
  "web: webhandlers"
  "assembly: app")
