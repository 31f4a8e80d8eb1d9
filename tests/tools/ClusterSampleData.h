#pragma once

// Tables, rows and objects that a database moved to and from a cluster
// must keep exactly: every storage type, reals that need all 17 digits,
// Chinese text, a blob with zero bytes, rowids with gaps, a table without
// rowid, a generated column, an AUTOINCREMENT table whose sequence lies
// above its rows, and indexes, a view and a trigger created after the rows.
inline constexpr char kSampleTablesSql[] = R"sql(
create table 商品(编号 integer primary key, 名称 text not null, 价格 real, 备注);
insert into 商品 values(1, '苹果', 0.1, '新鲜'), (2, '香蕉 🍌', 1e-300, x'00ff00'),
  (3, '"quoted", comma', 1.7976931348623157e308, null), (5, '', -0.0, '007'),
  (9, 'max', 9223372036854775807, -9223372036854775808), (10, 'third', 0.30000000000000004, 2.5);
create table notes(body text, weight real);
insert into notes(rowid, body, weight) values(3, 'three', 3.0), (17, 'seventeen', 1.5), (400, null, null);
create table pairs(a text, b integer, primary key(a, b)) without rowid;
insert into pairs values('x', 2), ('x', 1), ('甲', 0);
create table sized(w real, h real, area real generated always as (w * h) stored);
insert into sized(w, h) values(1.5, 2.0), (0.1, 0.2);
create table counters(id integer primary key autoincrement, label text);
insert into counters(label) values('one'), ('two'), ('three');
delete from counters where id = 3;
create index 商品_名称 on 商品(名称);
create unique index notes_body on notes(body) where body is not null;
create view cheap as select 名称, 价格 from 商品 where 价格 < 1;
create trigger counters_label after update of label on counters begin
  update counters set label = upper(new.label) where id = new.id and new.label <> upper(new.label);
end;
)sql";

// The server's own objects in a cluster's database: the history's tables
// (filled by the test from the history statements), a capture trigger and
// its switch table, an index of its own on a user table.
inline constexpr char kSampleServerObjectsSql[] = R"sql(
create table _vintrel_capture_on(on_ integer);
create trigger _vintrel_capture_notes_insert after insert on notes
  when exists (select 1 from _vintrel_capture_on) begin select 1; end;
create index _vintrel_notes_weight on notes(weight);
insert into _vintrel_entry values
  (4, '2026-01-02T03:04:05.678Z', 'admin', '127.0.0.1', 'GridData.php', 'update', 'product', null),
  (7, '2026-01-02T03:04:06.000Z', '管理员', '::1', 'History.php', 'undo', 'product', 4);
insert into _vintrel_entry_row values
  (4, 0, 'product', 'P00001', 'P00001', x'01020304', x'05060708'),
  (7, 0, 'product', 'P00001', 'P00001', x'05060708', x'01020304'),
  (7, 1, 'Tree', null, 'A10', null, x'');
update sqlite_sequence set seq = 12 where name = '_vintrel_entry';
)sql";
