/* ==========================================================================
   ストアドプロシージャのサンプル
   --------------------------------------------------------------------------
   ・引数（入力・出力）の宣言、既定値、戻り値（リターンコード）
   ・TRY ... CATCH とトランザクションによるエラー処理
   ・結果セットを返すプロシージャ
   必要な箇所をコピーし、名前や列を書き換えてお使い下さい。
   ========================================================================== */

/* --------------------------------------------------------------------------
   1. 引数と戻り値
      @顧客ID   : 入力引数
      @件数     : 出力引数（OUTPUT を付けて宣言し、呼び出し側も OUTPUT で受け取る）
      戻り値    : RETURN で返す整数（0 = 正常、それ以外 = 異常 とするのが慣例）
   -------------------------------------------------------------------------- */
CREATE PROCEDURE dbo.sample_CountOrders
    @CustomerID int,                 -- 顧客ID
    @FromDate   datetime = NULL,     -- 集計開始日（省略時は全期間）
    @Count      int      OUTPUT      -- 該当する注文の件数
AS
BEGIN
    SET NOCOUNT ON;                  -- 「n 行処理されました」のメッセージを返さない

    IF @CustomerID IS NULL
        RETURN 1;                    -- 引数の誤り

    SELECT @Count = COUNT(*)
      FROM dbo.Orders
     WHERE CustomerID = @CustomerID
       AND (@FromDate IS NULL OR OrderedAt >= @FromDate);

    RETURN 0;                        -- 正常終了
END
go

/* 呼び出し例
DECLARE @rc int, @n int;
EXECUTE @rc = dbo.sample_CountOrders @CustomerID = 1, @Count = @n OUTPUT;
SELECT @rc AS リターンコード, @n AS 件数;
*/

/* --------------------------------------------------------------------------
   2. トランザクションとエラー処理
      エラーが起きたら途中までの更新を取り消し、エラーを呼び出し側へ伝える。
   -------------------------------------------------------------------------- */
CREATE PROCEDURE dbo.sample_AddOrder
    @CustomerID int,
    @Item       nvarchar(50),
    @Amount     decimal(18,4),
    @OrderID    int OUTPUT           -- 採番された注文番号
AS
BEGIN
    SET NOCOUNT ON;
    SET XACT_ABORT ON;               -- 実行時エラーでトランザクション全体を取り消す

    BEGIN TRY
        BEGIN TRANSACTION;

        INSERT INTO dbo.Orders (CustomerID, Item, OrderedAt, Amount)
        VALUES (@CustomerID, @Item, GETDATE(), @Amount);

        SET @OrderID = SCOPE_IDENTITY();   -- IDENTITY 列に採番された値

        COMMIT TRANSACTION;
        RETURN 0;
    END TRY
    BEGIN CATCH
        IF @@TRANCOUNT > 0
            ROLLBACK TRANSACTION;

        -- エラー内容をそのまま呼び出し側へ返す
        DECLARE @msg nvarchar(2048) = ERROR_MESSAGE();
        RAISERROR (@msg, 16, 1);
        RETURN -1;
    END CATCH
END
go

/* --------------------------------------------------------------------------
   3. 結果セットを返すプロシージャ
      最後に実行した SELECT の結果が呼び出し側へ返る。
   -------------------------------------------------------------------------- */
CREATE PROCEDURE dbo.sample_ListCustomers
    @City nvarchar(30) = NULL        -- 都市で絞り込む（省略時は全件）
AS
BEGIN
    SET NOCOUNT ON;

    SELECT CustomerID, Name, City
      FROM dbo.Customers
     WHERE @City IS NULL OR City = @City
     ORDER BY CustomerID;
END
go
