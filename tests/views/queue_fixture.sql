-- A queue in every state a message list window tells apart. The start-up mark of the run is 1000:
-- rows numbered above it belong to this run.
DELETE FROM tw_messages;
DELETE FROM tw_recipients;
INSERT INTO tw_recipients (tw_name, tw_full_name, tw_group, tw_ad_hoc) VALUES
  ('alice', 'Alice Smith', 0, 0),
  ('bob', 'Bob Jones', 0, 0),
  ('desk', 'Pager Desk', 0, -1),
  ('oncall', 'On Call Team', -1, 0);
INSERT INTO tw_messages (tw_message_id, tw_recipient, tw_pin, tw_message, tw_carrier, tw_date_time_requested,
    tw_date_time_sent, tw_from, tw_scheduled, tw_sent, tw_error, tw_repeat_interval, tw_repeat_stop, tw_retries,
    tw_last_try, tw_transaction, tw_priority) VALUES
  -- waiting for its time, queued in an earlier run (still shown as scheduled)
  (1, 'alice', '555', 'Backup at noon', 'PageCo', '2024-01-10 12:00:00', NULL, 'ops', 0, 0, 0, 1530,
      '2024-02-01 00:00:00', 0, NULL, 7, 5),
  -- released to the engine; the short name in another case than the directory's
  (2, 'BOB', '', 'Disk full', 'PageCo', '2024-01-09 08:30:00', NULL, 'mon', -1, 0, 0, 0, NULL, 2,
      '2024-01-09 08:31:00', 1002, 3),
  -- delivered in this run
  (3, 'alice', '', 'Deploy done', 'PageCo', '2024-01-08 10:00:00', '2024-01-08 10:01:05', 'PageCo', -1, -1, 0, 0,
      NULL, 0, NULL, 1003, 5),
  -- failed in this run, ad hoc: the address typed at send time
  (4, 'desk', '5551234', 'Router down', 'PageCo', '2024-01-10 09:15:00', '2024-01-10 09:20:00', 'mon', -1, -1, -1, 0,
      NULL, 3, NULL, 1004, NULL),
  -- delivered in an earlier run: history only
  (5, 'bob', '', 'Old news', 'PageCo', '2023-12-24 18:00:00', '2023-12-24 18:00:30', 'ops', -1, -1, 0, 0, NULL, 0,
      NULL, 12, 5),
  -- to the screen: history only
  (6, 'twpscreen', '', 'Shown on screen', '', '2024-01-10 08:00:00', NULL, 'ops', -1, 0, 0, 0, NULL, 0, NULL, 1006, 5),
  -- waiting, to a short name the directory no longer has
  (7, 'gone', 'x1', 'Nobody reads this', 'PageCo', '2024-01-11 00:00:00', NULL, 'ops', 0, 0, 0, 0, NULL, 0, NULL,
      1007, 5),
  -- released, its text with a tab and a line break
  (8, 'oncall', '', 'line one' || char(13) || char(10) || 'line' || char(9) || 'two', 'PageCo', '2024-01-10 07:00:00',
      NULL, 'ops', -1, 0, 0, 0, NULL, 0, NULL, 1008, 5),
  -- failed in an earlier run: history only
  (9, 'alice', '', 'Ancient failure', 'PageCo', '2023-11-01 01:02:03', '2023-11-01 01:05:00', 'ops', -1, -1, -1, 0,
      NULL, 5, NULL, 9, 5);
