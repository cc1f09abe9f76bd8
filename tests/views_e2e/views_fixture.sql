-- A queue in every state the message list windows tell apart, for the real programs. The unique
-- counter stands at 5000, so the run's start-up mark is above it and rows numbered from 9000 count
-- as this run's. The carrier's protocol code is one the engine does not know: it leaves the pending
-- rows where they are and says so once, its bar and accented letter escaped.
DELETE FROM tw_messages;
DELETE FROM tw_recipients;
DELETE FROM tw_carriers;
UPDATE tw_counters SET tw_unique = 5000;
INSERT INTO tw_carriers (tw_name, tw_phone_number, tw_modem_settings, tw_maxchars, tw_init_string, tw_retries,
    tw_message_limit, tw_dial_type, tw_priority) VALUES ('PageCo', '5551234', '1200,e,7,1', 160, '', 0, 0, 'p|é', 100);
INSERT INTO tw_recipients (tw_name, tw_full_name, tw_id, tw_carrier, tw_maxchars, tw_group, tw_ad_hoc) VALUES
  ('alice', 'Alice Smith', '100', 'PageCo', 160, 0, 0),
  ('bob', 'Bob Jones', '200', 'PageCo', 160, 0, 0),
  ('desk', 'Pager Desk', '', 'PageCo', 160, 0, -1),
  ('oncall', 'On Call Team', '', 'PageCo', 160, -1, 0);
INSERT INTO tw_messages (tw_message_id, tw_recipient, tw_pin, tw_message, tw_carrier, tw_date_time_requested,
    tw_date_time_sent, tw_from, tw_scheduled, tw_sent, tw_error, tw_repeat_interval, tw_repeat_stop, tw_retries,
    tw_last_try, tw_transaction, tw_priority) VALUES
  -- waiting for its time, queued in an earlier run, repeating
  (1, 'alice', '', 'Backup at noon', 'PageCo', '2030-01-10 12:00:00', NULL, 'ops', 0, 0, 0, 1530,
      '2030-02-01 00:00:00', 0, NULL, 7, 5),
  -- released to the engine; the short name in another case than the directory's
  (2, 'BOB', '', 'Disk full', 'PageCo', '2024-01-09 08:30:00', NULL, 'mon', -1, 0, 0, 0, NULL, 2,
      '2024-01-09 08:31:00', 9002, 3),
  -- delivered in this run
  (3, 'alice', '', 'Deploy done', 'PageCo', '2024-01-08 10:00:00', '2024-01-08 10:01:05', 'PageCo', -1, -1, 0, 0,
      NULL, 0, NULL, 9003, 5),
  -- failed in this run, ad hoc: the address typed at send time
  (4, 'desk', '5551234', 'Router down', 'PageCo', '2024-01-10 09:15:00', '2024-01-10 09:20:00', 'mon', -1, -1, -1, 0,
      NULL, 3, NULL, 9004, 5),
  -- delivered in an earlier run: history only
  (5, 'bob', '', 'Old news', 'PageCo', '2023-12-24 18:00:00', '2023-12-24 18:00:30', 'ops', -1, -1, 0, 0, NULL, 0,
      NULL, 12, 5),
  -- to the screen: history only
  (6, 'twpscreen', '', 'Shown on screen', '', '2024-01-10 08:00:00', '2024-01-10 08:00:01', 'ops', -1, -1, 0, 0,
      NULL, 0, NULL, 9006, 5),
  -- waiting, to a short name the directory no longer has
  (7, 'gone', 'x1', 'Nobody reads this', 'PageCo', '2030-01-09 08:00:00', NULL, 'ops', 0, 0, 0, 0, NULL, 0, NULL,
      9007, 5),
  -- released, its text with a tab and a line break; never tried, so not due
  (8, 'oncall', '', 'line one' || char(13) || char(10) || 'line' || char(9) || 'two', 'PageCo',
      '2024-01-10 07:00:00', NULL, 'ops', -1, 0, 0, 0, NULL, 0, NULL, 9008, 5),
  -- failed in an earlier run: history only
  (9, 'alice', '', 'Ancient failure', 'PageCo', '2023-11-01 01:02:03', '2023-11-01 01:05:00', 'ops', -1, -1, -1, 0,
      NULL, 5, NULL, 9, 5),
  -- waiting, the earliest of the three waiting rows
  (10, 'bob', '', 'Holiday check', 'PageCo', '2029-12-24 18:00:00', NULL, 'ops', 0, 0, 0, 0, NULL, 0, NULL, 9010, 5),
  -- failed in this run, a day before the other failure
  (11, 'alice', '', 'Modem busy', 'PageCo', '2024-01-09 23:00:00', '2024-01-09 23:05:00', 'mon', -1, -1, -1, 0,
      NULL, 4, NULL, 9011, 5),
  -- delivered in this run, to be requeued
  (12, 'bob', '', 'Backup ok', 'PageCo', '2024-01-10 12:30:00', '2024-01-10 12:31:00', 'PageCo', -1, -1, 0, 0,
      NULL, 0, NULL, 9012, 5);
-- The engine keeps its hands off the fixture: no purge of old messages, no trim of a long log.
UPDATE tw_settings SET tw_value = '0' WHERE tw_category = 'database' AND tw_name = 'purge_after';
UPDATE tw_settings SET tw_value = '100000000' WHERE tw_category = 'logging' AND tw_name = 'length';
