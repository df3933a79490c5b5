SQL リファレンス テンプレート (SQL Server 2000, バージョン 8)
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
［WITH ［PAD_INDEX］ ［, FILLFACTOR = n］ ［, IGNORE_DUP_KEY］ ［, DROP_EXISTING］］
［ON ファイルグループ名］

DROP INDEX テーブル名.インデックス名
DBCC DBREINDEX (テーブル名 ［, インデックス名 ［, FILLFACTOR］］)   -- 再構築
DBCC INDEXDEFRAG (データベース名, テーブル名, インデックス名)      -- 断片化の解消
DBCC SHOWCONTIG (テーブル名)                                      -- 断片化の確認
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
【 エラー処理 】 @@ERROR による確認
BEGIN TRAN
UPDATE dbo.Accounts SET Balance = Balance - 100 WHERE AccountID = 1
IF @@ERROR <> 0
BEGIN
    ROLLBACK TRAN
    RAISERROR ('引き落としに失敗しました。', 16, 1)
    RETURN
END
UPDATE dbo.Accounts SET Balance = Balance + 100 WHERE AccountID = 2
IF @@ERROR <> 0
BEGIN
    ROLLBACK TRAN
    RETURN
END
COMMIT TRAN
-- @@ERROR は次の文で上書きされるため、文の直後に変数へ保存する
RAISERROR ('メッセージ %s', 重大度, 状態, 引数)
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
%%%カタログ (システム テーブル)
【 テーブル一覧 】 sysobjects
SELECT u.name AS owner, o.name, o.crdate
  FROM sysobjects AS o
  JOIN sysusers AS u ON u.uid = o.uid
 WHERE o.xtype = 'U' AND OBJECTPROPERTY(o.id, 'IsMSShipped') = 0
 ORDER BY u.name, o.name
-- xtype: U テーブル, V ビュー, P プロシージャ, FN/IF/TF 関数, TR トリガー,
--        PK 主キー, UQ 一意制約, F 外部キー, C CHECK 制約, D 既定値
【 列一覧 】 syscolumns
SELECT c.colid, c.name, t.name AS type, c.length, c.xprec, c.xscale, c.isnullable
  FROM syscolumns AS c
  JOIN systypes AS t ON t.xusertype = c.xusertype
 WHERE c.id = OBJECT_ID('dbo.Orders')
 ORDER BY c.colid
EXEC sp_help 'dbo.Orders'
EXEC sp_columns 'Orders'
【 インデックス一覧 】 sysindexes
SELECT i.name, i.indid, INDEX_COL(OBJECT_NAME(i.id), i.indid, k.keyno) AS column_name, k.keyno
  FROM sysindexes AS i
  JOIN sysindexkeys AS k ON k.id = i.id AND k.indid = i.indid
 WHERE i.id = OBJECT_ID('dbo.Orders')
   AND i.indid BETWEEN 1 AND 254
   AND INDEXPROPERTY(i.id, i.name, 'IsStatistics') = 0
   AND INDEXPROPERTY(i.id, i.name, 'IsHypothetical') = 0
 ORDER BY i.indid, k.keyno
EXEC sp_helpindex 'dbo.Orders'
【 制約一覧 】 sysconstraints / sysforeignkeys
EXEC sp_helpconstraint 'dbo.Orders'
SELECT OBJECT_NAME(f.constid) AS name, OBJECT_NAME(f.fkeyid) AS table_name,
       OBJECT_NAME(f.rkeyid) AS referenced_table
  FROM sysforeignkeys AS f
【 ソース 】 syscomments
EXEC sp_helptext 'dbo.GetOrders'
SELECT c.text FROM syscomments AS c WHERE c.id = OBJECT_ID('dbo.GetOrders') ORDER BY c.colid
【 依存関係 】 sysdepends
EXEC sp_depends 'dbo.Orders'
【 データベース一覧 】 sysdatabases
SELECT name, dbid, crdate, filename FROM master.dbo.sysdatabases ORDER BY name
EXEC sp_helpdb
SELECT name, filename, size / 128 AS size_mb, groupid FROM sysfiles
【 ユーザーとログイン 】 sysusers / syslogins
SELECT name, uid, issqlrole, isntuser FROM sysusers ORDER BY name
SELECT name, dbname, isntname, sysadmin FROM master.dbo.syslogins ORDER BY name
EXEC sp_helpuser
EXEC sp_helprotect 'dbo.Orders'
【 セッションとロック 】 sysprocesses / sp_lock
SELECT spid, status, loginame, hostname, program_name, DB_NAME(dbid) AS db, blocked, cmd, waittime
  FROM master.dbo.sysprocesses
 WHERE spid > 50
EXEC sp_lock
-- 関連: <セッション>
【 ジョブ 】 msdb のジョブ
SELECT j.name, j.enabled, h.run_date, h.run_time, h.run_status
  FROM msdb.dbo.sysjobs AS j
  LEFT JOIN msdb.dbo.sysjobhistory AS h ON h.job_id = j.job_id AND h.step_id = 0
 ORDER BY j.name, h.run_date DESC, h.run_time DESC
EXEC msdb.dbo.sp_start_job @job_name = N'ジョブ名'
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
