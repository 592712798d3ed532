<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
    <context>
        <name>AuthDialog</name>
        <message>
            <source>Proxy Auth Description</source>
            <translation>プロキシサーバーが認証を求めています。プロキシのユーザー名とパスワードを入力してください。</translation>
        </message>
        <message>
            <source>Submit</source>
            <translation>送信</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>キャンセル</translation>
        </message>
    </context>
    <context>
        <name>BottomBarTransTask</name>
        <message>
            <source>Open Folder</source>
            <translation>フォルダを開く</translation>
        </message>
        <message>
            <source>Pause</source>
            <translation>一時停止</translation>
        </message>
        <message>
            <source>Folder Does Not Exist</source>
            <translation>フォルダが存在しません</translation>
        </message>
    </context>
    <context>
        <name>CustomPopUpWidget</name>
        <message>
            <source>Yes</source>
            <translation>はい</translation>
        </message>
        <message>
            <source>No</source>
            <translation>いいえ</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>閉じる</translation>
        </message>
    </context>
    <context>
        <name>FileStatItem</name>
        <message>
            <source>Canceled</source>
            <translation>キャンセル済み</translation>
        </message>
        <message>
            <source>Failed</source>
            <translation>失敗</translation>
        </message>
        <message>
            <source>File Does Not Exist</source>
            <translation>ファイルが存在しません</translation>
        </message>
    </context>
    <context>
        <name>Receiver</name>
        <message>
            <source>Invalid Key</source>
            <translation>無効なキーです</translation>
        </message>
        <message>
            <source>Network Error</source>
            <translation>ネットワークエラー</translation>
        </message>
        <message>
            <source>Unknown Device</source>
            <translation>不明なデバイス</translation>
        </message>
        <message>
            <source>Upload Incomplete, Ask Other Party to Reupload</source>
            <translation>アップロードが完了していません。相手に再アップロードを依頼してください</translation>
        </message>
        <message>
            <source>error writing transfer information</source>
            <translation>転送情報を保存できませんでした</translation>
        </message>
    </context>
    <context>
        <name>Send24LinkURL</name>
        <message>
            <source>The Key Has Been Copied To Clipboard!</source>
            <translation>キーがクリップボードにコピーされました！</translation>
        </message>
        <message>
            <source>The Key Is Expired</source>
            <translation>キーの有効期限が切れました</translation>
        </message>
    </context>
    <context>
        <name>SendFileAdder</name>
        <message>
            <source>%1 is not a file or directory type</source>
            <translation>%1 はファイルまたはフォルダではありません</translation>
        </message>
        <message>
            <source>No Files To Send</source>
            <translation>送信するファイルがありません</translation>
        </message>
        <message>
            <source>The Maximum Size For Transfer Is 20GB</source>
            <translation>転送できる最大サイズは20GBです</translation>
        </message>
        <message>
            <source>Accept Now Or It Will Expire soon!</source>
            <translation>今すぐ受け取らないと、まもなく期限切れになります！</translation>
        </message>
    </context>
    <context>
        <name>Sender</name>
        <message>
            <source>The Key(%1) Has Expired</source>
            <translation>キー(%1)の有効期限が切れました</translation>
        </message>
        <message>
            <source>Network Error</source>
            <translation>ネットワークエラー</translation>
        </message>
        <message>
            <source>Canceled</source>
            <translation>キャンセルされました</translation>
        </message>
        <message>
            <source>error writing transfer information</source>
            <translation>転送情報を保存できませんでした</translation>
        </message>
    </context>
    <context>
        <name>TopBarTransTask</name>
        <message>
            <source>Sending...</source>
            <translation>送信中...</translation>
        </message>
        <message>
            <source>Uploading...</source>
            <translation>アップロード中...</translation>
        </message>
        <message>
            <source>Receiving...</source>
            <translation>受信中...</translation>
        </message>
        <message>
            <source>Downloading...</source>
            <translation>ダウンロード中...</translation>
        </message>
        <message>
            <source>Loading...</source>
            <translation>読み込み中...</translation>
        </message>
    </context>
    <context>
        <name>TotalFileInfo</name>
        <message>
            <source>Files</source>
            <translation>ファイル</translation>
        </message>
    </context>
    <context>
        <name>TransTaskItem</name>
        <message>
            <source>Do You Want To Stop The File Transfer?</source>
            <translation>ファイル転送を停止しますか？</translation>
        </message>
    </context>
    <context>
        <name>UnReadLineCoreItem</name>
        <message>
            <source>Unread Message</source>
            <translation>未読メッセージ</translation>
        </message>
    </context>
    <context>
        <name>WindowMenuCreator</name>
        <message>
            <source>Window</source>
            <translation>ウインドウ</translation>
        </message>
        <message>
            <source>Minimize</source>
            <translation>最小化</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>閉じる</translation>
        </message>
        <message>
            <source>Zoom</source>
            <translation>拡大/縮小</translation>
        </message>
        <message>
            <source>Bring All To Front</source>
            <translation>すべてを手前に移動</translation>
        </message>
        <message>
            <source>Parcelora</source>
            <translation>Parcelora</translation>
        </message>
    </context>
</TS>
