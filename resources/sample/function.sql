/* ==========================================================================
   ユーザー定義関数のサンプル
   --------------------------------------------------------------------------
   ・スカラー関数            : 値を一つ返す（RETURNS データ型）
   ・インライン テーブル関数 : SELECT 文一つの結果を表として返す（RETURNS TABLE）
   ・複数ステートメント テーブル関数 : 表変数に行を詰めて返す
   関数の中では INSERT / UPDATE / DELETE で実テーブルを更新できません。
   ========================================================================== */

/* --------------------------------------------------------------------------
   1. スカラー関数
      呼び出すときは必ずスキーマ名を付ける（例: SELECT dbo.sample_TaxIncluded(1000)）。
   -------------------------------------------------------------------------- */
CREATE FUNCTION dbo.sample_TaxIncluded
(
    @Price money,                    -- 税抜き価格
    @Rate  decimal(5,3) = 0.10       -- 税率（既定値を使うときは DEFAULT と書く）
)
RETURNS money                        -- 戻り値のデータ型
AS
BEGIN
    IF @Price IS NULL
        RETURN NULL;

    -- 1 円未満は切り捨て
    RETURN FLOOR(@Price * (1 + @Rate));
END
go

/* 呼び出し例
SELECT dbo.sample_TaxIncluded(1980, DEFAULT) AS 税込価格;
*/

/* --------------------------------------------------------------------------
   2. インライン テーブル関数
      パラメータ付きのビューのように使える。
   -------------------------------------------------------------------------- */
CREATE FUNCTION dbo.sample_OrdersOf
(
    @CustomerID int
)
RETURNS TABLE
AS
RETURN
(
    SELECT OrderID, Item, OrderedAt, Amount
      FROM dbo.Orders
     WHERE CustomerID = @CustomerID
);
go

/* 呼び出し例
SELECT * FROM dbo.sample_OrdersOf(1) ORDER BY OrderedAt;
*/

/* --------------------------------------------------------------------------
   3. 複数ステートメント テーブル関数
      戻り値の表の列を宣言し、処理の結果を表変数へ入れて RETURN する。
   -------------------------------------------------------------------------- */
CREATE FUNCTION dbo.sample_MonthlyTotals
(
    @Year int
)
RETURNS @Result TABLE
(
    [Month] int           NOT NULL,  -- 月
    Total   decimal(18,4) NOT NULL   -- 月ごとの合計金額
)
AS
BEGIN
    DECLARE @m int = 1;

    -- 注文の無い月も 0 で返すため、12 か月分の行を作る
    WHILE @m <= 12
    BEGIN
        INSERT INTO @Result ([Month], Total)
        SELECT @m, ISNULL(SUM(Amount), 0)
          FROM dbo.Orders
         WHERE YEAR(OrderedAt) = @Year
           AND MONTH(OrderedAt) = @m;

        SET @m = @m + 1;
    END

    RETURN;
END
go
