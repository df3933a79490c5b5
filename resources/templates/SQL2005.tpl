SQL リファレンス テンプレート (SQL Server 2005, バージョン 9)
書式: "%%%" で始まる行は分類、"【 名前 】" で始まる行は項目の見出し。本文の <名前> は同じファイルの別の項目を参照する。
%%%データ操作 (DML)
【 SELECT 】 データの検索
SELECT ［ALL | DISTINCT］ ［TOP (件数) ［PERCENT］ ［WITH TIES］］ 選択リスト
  ［INTO 新しいテーブル名］
  FROM テーブル名 ［［AS］ 別名］ ［<結合>］
 ［WHERE <検索条件>］
 ［GROUP BY 列名, ... ［HAVING <検索条件>］］
 ［ORDER BY 列名 ［ASC | DESC］, ...］

-- 例: 受注の多い顧客から順に10件
SELECT TOP (10) c.CustomerID, c.Name, COUNT(*) AS OrderCount
  FROM dbo.Customers AS c
  JOIN dbo.Orders AS o ON o.CustomerID = c.CustomerID
 WHERE o.OrderDate >= '20240101'
 GROUP BY c.CustomerID, c.Name
 ORDER BY OrderCount DESC
【 結合 】 INNER / OUTER / CROSS JOIN
テーブル1 ［INNER］ JOIN テーブル2 ON <検索条件>
テーブル1 LEFT ［OUTER］ JOIN テーブル2 ON <検索条件>
テーブル1 RIGHT ［OUTER］ JOIN テーブル2 ON <検索条件>
テーブル1 FULL ［OUTER］ JOIN テーブル2 ON <検索条件>
テーブル1 CROSS JOIN テーブル2

-- LEFT JOIN: 右側に一致する行がなくても左側の行は残り、右側の列は NULL になる
SELECT e.Name, d.DeptName
  FROM dbo.Employees AS e
  LEFT JOIN dbo.Departments AS d ON d.DeptID = e.DeptID
【 検索条件 】 WHERE / HAVING / ON に書く条件式
式 { = | <> | != | > | >= | < | <= } 式
式 ［NOT］ BETWEEN 下限 AND 上限
式 ［NOT］ IN (値, ... | サブクエリ)
式 ［NOT］ LIKE 'パターン' ［ESCAPE 'エスケープ文字'］   -- % は任意の文字列、_ は任意の1文字
式 IS ［NOT］ NULL
［NOT］ EXISTS (サブクエリ)
条件 AND 条件 / 条件 OR 条件 / NOT 条件

-- NULL は = では比較できない。IS NULL を使う
SELECT * FROM dbo.Orders WHERE ShippedDate IS NULL AND Amount BETWEEN 1000 AND 5000
【 サブクエリ 】 副問合せ
-- スカラー サブクエリ (1行1列を返す)
SELECT o.OrderID,
       (SELECT c.Name FROM dbo.Customers AS c WHERE c.CustomerID = o.CustomerID) AS Customer
  FROM dbo.Orders AS o

-- 相関サブクエリと EXISTS
SELECT c.* FROM dbo.Customers AS c
 WHERE EXISTS (SELECT * FROM dbo.Orders AS o WHERE o.CustomerID = c.CustomerID)
【 UNION 】 結果セットの連結
SELECT 文 UNION ［ALL］ SELECT 文
-- UNION は重複行を除き、UNION ALL はすべての行を返す。列の数と型をそろえること
SELECT Name FROM dbo.Customers
UNION ALL
SELECT Name FROM dbo.Suppliers
 ORDER BY Name
【 INSERT 】 行の追加
INSERT ［INTO］ テーブル名 ［(列名, ...)］ VALUES (値, ...)
INSERT ［INTO］ テーブル名 ［(列名, ...)］ SELECT 文
INSERT ［INTO］ テーブル名 DEFAULT VALUES

-- 例
INSERT INTO dbo.Customers (CustomerID, Name) VALUES (1, N'山田商事')
INSERT INTO dbo.CustomerArchive (CustomerID, Name)
SELECT CustomerID, Name FROM dbo.Customers WHERE Closed = 1
-- 関連: <IDENTITY>
【 UPDATE 】 行の更新
UPDATE テーブル名
   SET 列名 = 式 ［, 列名 = 式 ...］
 ［FROM テーブル名 ［<結合>］］
 ［WHERE <検索条件>］

-- 例: 結合先の値で更新する
UPDATE o
   SET o.Region = c.Region
  FROM dbo.Orders AS o
  JOIN dbo.Customers AS c ON c.CustomerID = o.CustomerID
【 DELETE 】 行の削除
DELETE ［FROM］ テーブル名
 ［FROM テーブル名 ［<結合>］］
 ［WHERE <検索条件>］

-- 例
DELETE FROM dbo.Orders WHERE OrderDate < '20200101'
-- 全行を速く消すときは <TRUNCATE TABLE>
【 TRUNCATE TABLE 】 全行の削除
TRUNCATE TABLE テーブル名
-- 行ごとのログを取らないため DELETE より速い。IDENTITY は初期値に戻る
-- 外部キーから参照されているテーブルには使えない
【 IDENTITY 】 自動採番列
列名 int IDENTITY(初期値, 増分) NOT NULL

SELECT SCOPE_IDENTITY()          -- 同じスコープで最後に採番された値
SELECT IDENT_CURRENT('テーブル名') -- テーブルで最後に採番された値
SET IDENTITY_INSERT テーブル名 { ON | OFF }  -- 値を明示して INSERT する
DBCC CHECKIDENT ('テーブル名', RESEED, 新しい値)
%%%データ定義 (DDL)
【 CREATE TABLE 】 テーブルの作成
CREATE TABLE ［データベース名.］［スキーマ名.］テーブル名
(
    列名 <データ型> ［NULL | NOT NULL］ ［<列制約>］,
    ...
    ［, <テーブル制約>］
)
［ON ファイルグループ名］

-- 例
CREATE TABLE dbo.Orders
(
    OrderID    int           NOT NULL IDENTITY(1, 1),
    CustomerID int           NOT NULL,
    OrderDate  datetime      NOT NULL DEFAULT (GETDATE()),
    Amount     decimal(12,2) NOT NULL DEFAULT (0),
    Note       nvarchar(200) NULL,
    CONSTRAINT PK_Orders PRIMARY KEY CLUSTERED (OrderID),
    CONSTRAINT FK_Orders_Customers FOREIGN KEY (CustomerID)
        REFERENCES dbo.Customers (CustomerID)
)
【 列制約 】 列の定義に書く制約
［CONSTRAINT 制約名］ PRIMARY KEY ［CLUSTERED | NONCLUSTERED］
［CONSTRAINT 制約名］ UNIQUE ［CLUSTERED | NONCLUSTERED］
［CONSTRAINT 制約名］ DEFAULT (式)
［CONSTRAINT 制約名］ CHECK (条件)
［CONSTRAINT 制約名］ REFERENCES 参照テーブル (列名)
    ［ON DELETE { NO ACTION | CASCADE }］ ［ON UPDATE { NO ACTION | CASCADE }］
【 テーブル制約 】 テーブルに書く制約 (複数列のキー)
CONSTRAINT 制約名 PRIMARY KEY ［CLUSTERED | NONCLUSTERED］ (列名, ...)
CONSTRAINT 制約名 UNIQUE ［CLUSTERED | NONCLUSTERED］ (列名, ...)
CONSTRAINT 制約名 FOREIGN KEY (列名, ...) REFERENCES 参照テーブル (列名, ...)
CONSTRAINT 制約名 CHECK (条件)
【 ALTER TABLE 】 テーブルの変更
ALTER TABLE テーブル名 ADD 列名 <データ型> ［NULL | NOT NULL］ ［<列制約>］
ALTER TABLE テーブル名 ALTER COLUMN 列名 <データ型> ［NULL | NOT NULL］
ALTER TABLE テーブル名 DROP COLUMN 列名
ALTER TABLE テーブル名 ADD <テーブル制約>
ALTER TABLE テーブル名 DROP CONSTRAINT 制約名
ALTER TABLE テーブル名 { CHECK | NOCHECK } CONSTRAINT { ALL | 制約名 }
ALTER TABLE テーブル名 { ENABLE | DISABLE } TRIGGER { ALL | トリガー名 }

-- 例: NOT NULL の列を既定値付きで追加する
ALTER TABLE dbo.Orders ADD Status tinyint NOT NULL CONSTRAINT DF_Orders_Status DEFAULT (0)
【 DROP TABLE 】 テーブルの削除
DROP TABLE テーブル名
-- 外部キーで参照されているテーブルは、先に参照側の制約を削除する
【 CREATE INDEX 】 インデックスの作成
CREATE ［UNIQUE］ ［CLUSTERED | NONCLUSTERED］ INDEX インデックス名
    ON テーブル名 (列名 ［ASC | DESC］, ...)
［INCLUDE (列名, ...)］
［WITH (FILLFACTOR = n ［, PAD_INDEX = ON］ ［, ONLINE = ON］ ［, DROP_EXISTING = ON］)］
［ON ファイルグループ名 | パーティション構成名 (列名)］

DROP INDEX インデックス名 ON テーブル名
ALTER INDEX { インデックス名 | ALL } ON テーブル名 REBUILD ［WITH (FILLFACTOR = n)］
ALTER INDEX { インデックス名 | ALL } ON テーブル名 REORGANIZE
ALTER INDEX インデックス名 ON テーブル名 DISABLE
-- 断片化の確認: <インデックスの断片化>
【 データ型 】
-- 整数
bit / tinyint / smallint / int / bigint
-- 数値
decimal(精度, 小数桁数) / numeric(精度, 小数桁数) / money / smallmoney / float / real
-- 文字列 (n は Unicode)
char(n) / varchar(n) / nchar(n) / nvarchar(n) / text / ntext
-- 日付
datetime / smalldatetime
-- バイナリ
binary(n) / varbinary(n) / image
-- その他
uniqueidentifier / timestamp / sql_variant
-- SQL Server 2005 から
varchar(max) / nvarchar(max) / varbinary(max) / xml
%%%プログラミング
【 CREATE VIEW 】 ビューの作成
CREATE VIEW ［スキーマ名.］ビュー名 ［(列名, ...)］
［WITH { ENCRYPTION | SCHEMABINDING }］
AS
    <SELECT>
［WITH CHECK OPTION］
【 CREATE PROCEDURE 】 ストアド プロシージャの作成
CREATE PROCEDURE ［スキーマ名.］プロシージャ名
    @パラメータ名 <データ型> ［= 既定値］ ［OUTPUT］, ...
［WITH { RECOMPILE | ENCRYPTION }］
AS
BEGIN
    SET NOCOUNT ON
    文
END

-- 例
CREATE PROCEDURE dbo.GetOrders
    @CustomerID int,
    @Count int OUTPUT
AS
BEGIN
    SET NOCOUNT ON
    SELECT OrderID, OrderDate, Amount FROM dbo.Orders WHERE CustomerID = @CustomerID
    SET @Count = @@ROWCOUNT
END
GO
-- 実行
DECLARE @n int
EXEC dbo.GetOrders @CustomerID = 1, @Count = @n OUTPUT
SELECT @n
-- 関連: <変数と制御フロー>
【 CREATE FUNCTION 】 ユーザー定義関数の作成
-- スカラー関数
CREATE FUNCTION ［スキーマ名.］関数名 (@パラメータ名 <データ型>, ...)
RETURNS <データ型>
AS
BEGIN
    RETURN 式
END

-- インライン テーブル値関数
CREATE FUNCTION dbo.OrdersOf (@CustomerID int)
RETURNS TABLE
AS
RETURN (SELECT OrderID, Amount FROM dbo.Orders WHERE CustomerID = @CustomerID)

-- 複数ステートメント テーブル値関数
CREATE FUNCTION 関数名 (@パラメータ名 <データ型>)
RETURNS @結果 TABLE (列名 <データ型>, ...)
AS
BEGIN
    INSERT INTO @結果 SELECT ...
    RETURN
END
【 CREATE TRIGGER 】 トリガーの作成
CREATE TRIGGER ［スキーマ名.］トリガー名 ON テーブル名
{ FOR | AFTER | INSTEAD OF } { INSERT ［,］ UPDATE ［,］ DELETE }
AS
BEGIN
    SET NOCOUNT ON
    -- inserted: 追加・更新後の行、deleted: 削除・更新前の行
    文
END

-- 例: 更新日時を記録する
CREATE TRIGGER dbo.trOrdersUpdate ON dbo.Orders AFTER UPDATE
AS
BEGIN
    SET NOCOUNT ON
    UPDATE o SET o.UpdatedAt = GETDATE()
      FROM dbo.Orders AS o JOIN inserted AS i ON i.OrderID = o.OrderID
END
【 変数と制御フロー 】 DECLARE / IF / WHILE
DECLARE @変数名 <データ型> ［, ...］
SET @変数名 = 式
SELECT @変数名 = 式 ［FROM ...］

IF 条件
    文 | BEGIN ... END
［ELSE
    文 | BEGIN ... END］

WHILE 条件
BEGIN
    文
    ［BREAK］ ［CONTINUE］
END

RETURN ［整数］
WAITFOR DELAY '00:00:05'
【 BEGIN TRANSACTION 】 トランザクション
BEGIN TRAN ［SACTION］ ［トランザクション名］
COMMIT ［TRAN ［SACTION］］
ROLLBACK ［TRAN ［SACTION］ ［セーブポイント名］］
SAVE TRAN ［SACTION］ セーブポイント名

SELECT @@TRANCOUNT   -- 開いているトランザクションの入れ子の数
SET TRANSACTION ISOLATION LEVEL
    { READ UNCOMMITTED | READ COMMITTED | REPEATABLE READ | SERIALIZABLE }
-- 関連: <エラー処理>
【 エラー処理 】 TRY...CATCH
BEGIN TRY
    BEGIN TRAN
    UPDATE dbo.Accounts SET Balance = Balance - 100 WHERE AccountID = 1
    UPDATE dbo.Accounts SET Balance = Balance + 100 WHERE AccountID = 2
    COMMIT TRAN
END TRY
BEGIN CATCH
    IF @@TRANCOUNT > 0
        ROLLBACK TRAN
    SELECT ERROR_NUMBER(), ERROR_SEVERITY(), ERROR_STATE(),
           ERROR_PROCEDURE(), ERROR_LINE(), ERROR_MESSAGE()
END CATCH
RAISERROR ('メッセージ %s', 重大度, 状態, 引数)
-- 関連: <BEGIN TRANSACTION>
【 カーソル 】 行ごとの処理
DECLARE カーソル名 CURSOR ［LOCAL］ ［FORWARD_ONLY | SCROLL］ ［STATIC | KEYSET | DYNAMIC | FAST_FORWARD］
    FOR <SELECT>
OPEN カーソル名
FETCH NEXT FROM カーソル名 INTO @変数, ...
WHILE @@FETCH_STATUS = 0
BEGIN
    文
    FETCH NEXT FROM カーソル名 INTO @変数, ...
END
CLOSE カーソル名
DEALLOCATE カーソル名
【 動的SQL 】 EXEC / sp_executesql
EXEC (N'文字列の SQL')
EXEC sp_executesql N'SELECT * FROM dbo.Orders WHERE CustomerID = @id',
                   N'@id int', @id = 1
-- 利用者の入力を文字列に連結せず、パラメータとして渡すこと。名前は QUOTENAME で囲む
%%%SQL Server 2005 の構文
【 WITH 】 共通テーブル式 (CTE)
WITH 名前 ［(列名, ...)］ AS (<SELECT>)
SELECT ... FROM 名前

-- 再帰: 上司から部下をたどる
WITH Tree (EmployeeID, ManagerID, Level) AS
(
    SELECT EmployeeID, ManagerID, 0 FROM dbo.Employees WHERE ManagerID IS NULL
    UNION ALL
    SELECT e.EmployeeID, e.ManagerID, t.Level + 1
      FROM dbo.Employees AS e JOIN Tree AS t ON e.ManagerID = t.EmployeeID
)
SELECT * FROM Tree OPTION (MAXRECURSION 100)
【 ランキング関数 】 ROW_NUMBER / RANK / DENSE_RANK / NTILE
ROW_NUMBER() OVER (［PARTITION BY 列名, ...］ ORDER BY 列名 ［ASC | DESC］, ...)
RANK() OVER (...) / DENSE_RANK() OVER (...) / NTILE(n) OVER (...)
集計関数(式) OVER (PARTITION BY 列名, ...)

-- 顧客ごとに最新の受注1件
WITH Latest AS
(
    SELECT *, ROW_NUMBER() OVER (PARTITION BY CustomerID ORDER BY OrderDate DESC) AS rn
      FROM dbo.Orders
)
SELECT * FROM Latest WHERE rn = 1
-- 関連: <WITH>
【 PIVOT 】 行を列へ
SELECT 行の列, ［1］, ［2］, ［3］
  FROM (SELECT 行の列, 列の列, 値の列 FROM テーブル名) AS src
 PIVOT (SUM(値の列) FOR 列の列 IN (［1］, ［2］, ［3］)) AS pvt
-- 列を行へ戻すときは UNPIVOT
【 APPLY 】 CROSS APPLY / OUTER APPLY
SELECT c.Name, o.OrderID, o.Amount
  FROM dbo.Customers AS c
 CROSS APPLY (SELECT TOP (3) OrderID, Amount FROM dbo.Orders
               WHERE CustomerID = c.CustomerID ORDER BY Amount DESC) AS o
-- OUTER APPLY は右側が行を返さなくても左側の行を残す
【 OUTPUT 】 変更した行を返す
INSERT INTO dbo.Orders (CustomerID, Amount)
OUTPUT inserted.OrderID, inserted.Amount
VALUES (1, 500)

DELETE FROM dbo.Orders
OUTPUT deleted.* INTO dbo.OrdersDeleted
 WHERE OrderDate < '20200101'
-- 関連: <INSERT>, <DELETE>
【 TOP 】 TOP の式とデータ変更文
SELECT TOP (@n) * FROM dbo.Orders ORDER BY OrderDate DESC
UPDATE TOP (100) dbo.Orders SET Archived = 1 WHERE Archived = 0
DELETE TOP (1000) FROM dbo.Logs WHERE LoggedAt < '20200101'
【 スキーマ 】 CREATE SCHEMA
CREATE SCHEMA スキーマ名 ［AUTHORIZATION 所有者］
ALTER SCHEMA 新しいスキーマ名 TRANSFER 旧スキーマ名.オブジェクト名
DROP SCHEMA スキーマ名
【 シノニム 】 CREATE SYNONYM
CREATE SYNONYM ［スキーマ名.］シノニム名 FOR ［サーバー名.］［データベース名.］［スキーマ名.］オブジェクト名
DROP SYNONYM ［スキーマ名.］シノニム名
%%%関数
【 文字列関数 】
LEN(文字列)                      -- 末尾の空白を除いた文字数
DATALENGTH(式)                   -- バイト数
LEFT(文字列, n) / RIGHT(文字列, n)
SUBSTRING(文字列, 開始位置, 文字数)
CHARINDEX(検索文字列, 文字列 ［, 開始位置］)
PATINDEX('%パターン%', 文字列)
REPLACE(文字列, 検索文字列, 置換文字列)
STUFF(文字列, 開始位置, 文字数, 挿入文字列)
UPPER(文字列) / LOWER(文字列)
LTRIM(文字列) / RTRIM(文字列)
REPLICATE(文字列, 回数) / SPACE(n)
REVERSE(文字列)
QUOTENAME(名前 ［, '区切り文字'］)  -- [名前] の形にする
【 日付関数 】
GETDATE()                         -- 現在の日時
DATEADD(単位, 数, 日付)           -- 単位: year, month, day, hour, minute, second ...
DATEDIFF(単位, 開始日, 終了日)
DATEPART(単位, 日付) / DATENAME(単位, 日付)
YEAR(日付) / MONTH(日付) / DAY(日付)

-- 月初と翌月初
SELECT DATEADD(month, DATEDIFF(month, 0, GETDATE()), 0),
       DATEADD(month, DATEDIFF(month, 0, GETDATE()) + 1, 0)
【 変換関数 】 CAST / CONVERT
CAST(式 AS <データ型>)
CONVERT(<データ型>, 式 ［, スタイル］)

-- 日付の書式 (スタイル): 111 = yyyy/mm/dd、112 = yyyymmdd、108 = hh:mi:ss、120 = yyyy-mm-dd hh:mi:ss
SELECT CONVERT(varchar(10), GETDATE(), 111)
SELECT CAST('123' AS int) + 1
ISNUMERIC(式) / ISDATE(式)
【 集計関数 】
COUNT(*) / COUNT(［DISTINCT］ 式)
SUM(式) / AVG(式) / MIN(式) / MAX(式)
STDEV(式) / VAR(式)
-- NULL は COUNT(*) 以外の集計から除かれる
-- 関連: <SELECT>
【 NULL関数 】 ISNULL / COALESCE / NULLIF
ISNULL(式, 代わりの値)
COALESCE(式1, 式2, ...)            -- 最初の NULL でない値
NULLIF(式1, 式2)                   -- 等しければ NULL
CASE WHEN 条件 THEN 値 ［WHEN ...］ ［ELSE 値］ END
CASE 式 WHEN 値 THEN 結果 ［...］ ［ELSE 結果］ END
【 システム関数 】
@@ROWCOUNT       -- 直前の文で処理した行数
@@ERROR          -- 直前の文のエラー番号 (0 は正常)
@@SPID           -- 現在のセッション ID
@@VERSION        -- サーバーのバージョン
DB_NAME() / DB_ID('名前')
OBJECT_ID('スキーマ.名前') / OBJECT_NAME(ID)
USER_NAME() / SUSER_SNAME()
HOST_NAME() / APP_NAME()
NEWID()          -- uniqueidentifier の新しい値
%%%カタログ (カタログ ビュー)
【 テーブル一覧 】 sys.tables
SELECT s.name AS schema_name, t.name, t.create_date, t.modify_date
  FROM sys.tables AS t
  JOIN sys.schemas AS s ON s.schema_id = t.schema_id
 WHERE t.is_ms_shipped = 0
 ORDER BY s.name, t.name
-- sys.objects の type: U テーブル, V ビュー, P プロシージャ, FN/IF/TF 関数, TR トリガー,
--                     SN シノニム, PK 主キー, UQ 一意制約, F 外部キー, C CHECK 制約, D 既定値
【 列一覧 】 sys.columns
SELECT c.column_id, c.name, TYPE_NAME(c.user_type_id) AS type, c.max_length, c.precision,
       c.scale, c.is_nullable, c.is_identity, OBJECT_DEFINITION(c.default_object_id) AS default_value
  FROM sys.columns AS c
 WHERE c.object_id = OBJECT_ID('dbo.Orders')
 ORDER BY c.column_id
【 インデックス一覧 】 sys.indexes / sys.index_columns
SELECT i.name, i.type_desc, i.is_unique, i.is_primary_key, ic.key_ordinal,
       ic.is_included_column, c.name AS column_name
  FROM sys.indexes AS i
  JOIN sys.index_columns AS ic ON ic.object_id = i.object_id AND ic.index_id = i.index_id
  JOIN sys.columns AS c ON c.object_id = ic.object_id AND c.column_id = ic.column_id
 WHERE i.object_id = OBJECT_ID('dbo.Orders')
 ORDER BY i.index_id, ic.key_ordinal
【 インデックスの断片化 】 sys.dm_db_index_physical_stats
SELECT OBJECT_NAME(s.object_id) AS table_name, i.name, s.avg_fragmentation_in_percent, s.page_count
  FROM sys.dm_db_index_physical_stats(DB_ID(), NULL, NULL, NULL, 'LIMITED') AS s
  JOIN sys.indexes AS i ON i.object_id = s.object_id AND i.index_id = s.index_id
 WHERE s.avg_fragmentation_in_percent > 10 AND s.page_count > 100
 ORDER BY s.avg_fragmentation_in_percent DESC
-- 目安: 5-30% は REORGANIZE、30% を超えたら REBUILD
-- 関連: <CREATE INDEX>
【 制約一覧 】 sys.key_constraints / sys.foreign_keys
SELECT name, type_desc, OBJECT_NAME(parent_object_id) AS table_name FROM sys.key_constraints
SELECT f.name, OBJECT_NAME(f.parent_object_id) AS table_name,
       OBJECT_NAME(f.referenced_object_id) AS referenced_table, f.delete_referential_action_desc
  FROM sys.foreign_keys AS f
SELECT name, definition FROM sys.check_constraints
SELECT name, definition FROM sys.default_constraints
【 ソース 】 sys.sql_modules
SELECT m.definition FROM sys.sql_modules AS m WHERE m.object_id = OBJECT_ID('dbo.GetOrders')
SELECT OBJECT_DEFINITION(OBJECT_ID('dbo.GetOrders'))
EXEC sp_helptext 'dbo.GetOrders'
-- 文字列を含むモジュールを探す
SELECT OBJECT_SCHEMA_NAME(object_id) AS schema_name, OBJECT_NAME(object_id) AS name
  FROM sys.sql_modules WHERE definition LIKE N'%Orders%'
【 依存関係 】 sys.sql_dependencies
SELECT OBJECT_NAME(d.object_id) AS referencing, OBJECT_NAME(d.referenced_major_id) AS referenced
  FROM sys.sql_dependencies AS d
 WHERE d.referenced_major_id = OBJECT_ID('dbo.Orders')
EXEC sp_depends 'dbo.Orders'
【 データベース一覧 】 sys.databases / sys.database_files
SELECT name, database_id, create_date, recovery_model_desc, state_desc, compatibility_level
  FROM sys.databases ORDER BY name
SELECT name, type_desc, physical_name, size / 128 AS size_mb, max_size, growth
  FROM sys.database_files
【 ユーザーとログイン 】 sys.database_principals / sys.server_principals
SELECT name, type_desc, default_schema_name, create_date
  FROM sys.database_principals WHERE type IN ('S', 'U', 'G', 'R') ORDER BY name
SELECT name, type_desc, is_disabled, default_database_name FROM sys.server_principals ORDER BY name
-- ロールのメンバー
SELECT r.name AS role_name, m.name AS member_name
  FROM sys.database_role_members AS rm
  JOIN sys.database_principals AS r ON r.principal_id = rm.role_principal_id
  JOIN sys.database_principals AS m ON m.principal_id = rm.member_principal_id
【 権限 】 sys.database_permissions
SELECT USER_NAME(p.grantee_principal_id) AS grantee, OBJECT_NAME(p.major_id) AS object_name,
       p.permission_name, p.state_desc
  FROM sys.database_permissions AS p
 WHERE p.class = 1
 ORDER BY grantee, object_name
GRANT SELECT, INSERT ON dbo.Orders TO ユーザー名
REVOKE INSERT ON dbo.Orders FROM ユーザー名
DENY DELETE ON dbo.Orders TO ユーザー名
【 セッションとロック 】 動的管理ビュー
SELECT s.session_id, s.login_name, s.host_name, s.program_name, r.status, r.command,
       r.blocking_session_id, r.wait_type, r.wait_time, DB_NAME(r.database_id) AS db
  FROM sys.dm_exec_sessions AS s
  LEFT JOIN sys.dm_exec_requests AS r ON r.session_id = s.session_id
 WHERE s.is_user_process = 1
SELECT request_session_id, resource_type, DB_NAME(resource_database_id) AS db,
       request_mode, request_status
  FROM sys.dm_tran_locks
-- 実行中の文
SELECT r.session_id, t.text
  FROM sys.dm_exec_requests AS r CROSS APPLY sys.dm_exec_sql_text(r.sql_handle) AS t
-- 関連: <セッション>
【 重い文 】 sys.dm_exec_query_stats
SELECT TOP (20) qs.total_worker_time / qs.execution_count AS avg_cpu, qs.execution_count,
       SUBSTRING(t.text, qs.statement_start_offset / 2 + 1,
                 (CASE qs.statement_end_offset WHEN -1 THEN DATALENGTH(t.text)
                  ELSE qs.statement_end_offset END - qs.statement_start_offset) / 2 + 1) AS statement
  FROM sys.dm_exec_query_stats AS qs
 CROSS APPLY sys.dm_exec_sql_text(qs.sql_handle) AS t
 ORDER BY avg_cpu DESC
【 ジョブ 】 msdb のジョブ
SELECT j.name, j.enabled, h.run_date, h.run_time, h.run_status, h.message
  FROM msdb.dbo.sysjobs AS j
  LEFT JOIN msdb.dbo.sysjobhistory AS h ON h.job_id = j.job_id AND h.step_id = 0
 ORDER BY j.name, h.run_date DESC, h.run_time DESC
EXEC msdb.dbo.sp_start_job @job_name = N'ジョブ名'
EXEC msdb.dbo.sp_help_job
%%%管理
【 BACKUP DATABASE 】 バックアップ
BACKUP DATABASE データベース名 TO DISK = 'ファイル名' ［WITH INIT ［, NAME = '名前'］］
BACKUP LOG データベース名 TO DISK = 'ファイル名'
-- 関連: <RESTORE DATABASE>
【 RESTORE DATABASE 】 リストア
RESTORE FILELISTONLY FROM DISK = 'ファイル名'
RESTORE DATABASE データベース名 FROM DISK = 'ファイル名'
    ［WITH REPLACE ［, MOVE '論理名' TO '物理ファイル名'］ ［, NORECOVERY | RECOVERY］］
RESTORE LOG データベース名 FROM DISK = 'ファイル名' ［WITH NORECOVERY］
【 DBCC 】 整合性チェックと保守
DBCC CHECKDB (データベース名) ［WITH NO_INFOMSGS］
DBCC CHECKTABLE (テーブル名)
DBCC SHRINKFILE (論理ファイル名, 目標サイズMB)
DBCC SQLPERF (LOGSPACE)                     -- ログの使用率
DBCC INPUTBUFFER (セッションID)              -- セッションが最後に送った文
DBCC SHOW_STATISTICS (テーブル名, 統計名)
【 統計の更新 】 UPDATE STATISTICS
UPDATE STATISTICS テーブル名 ［インデックス名］ ［WITH FULLSCAN | SAMPLE n PERCENT］
EXEC sp_updatestats
【 セッション 】 接続中のセッションとブロック
EXEC sp_who2
KILL セッションID
