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
        <name>SendEmptyListView</name>
        <message>
            <source>&lt;font color="#C6C6C6"&gt;Click Here Or Drag &amp; Drop&lt;br&gt;To Send Files&lt;/font&gt;</source>
            <translation>&lt;font color="#C6C6C6"&gt;ここをクリックするかドラッグ＆ドロップで&lt;br&gt;ファイルを送信&lt;/font&gt;</translation>
        </message>
    </context>
    <context>
        <name>SendFileListUnit</name>
        <message>
            <source>Files</source>
            <translation>ファイル</translation>
        </message>
        <message>
            <source>Folder</source>
            <translation>フォルダ</translation>
        </message>
        <message>
            <source>Reset</source>
            <translation>リセット</translation>
        </message>
        <message>
            <source>%1 is not a file or directory type</source>
            <translation>%1 はファイルでもフォルダでもありません</translation>
        </message>
    </context>
    <context>
        <name>SendFileWidget</name>
        <message>
            <source>Accept Now Or It Will Expire Soon!</source>
            <translation>今すぐ受け取ってください。まもなく期限切れになります！</translation>
        </message>
        <message>
            <source>With Comments</source>
            <translation>コメントを添える</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>キャンセル</translation>
        </message>
        <message>
            <source>Send</source>
            <translation>送信</translation>
        </message>
        <message>
            <source>Send Directly</source>
            <translation>直接送信</translation>
        </message>
        <message>
            <source>Unknown</source>
            <translation>不明</translation>
        </message>
        <message>
            <source>No Files To Send</source>
            <translation>送信するファイルがありません</translation>
        </message>
        <message>
            <source>The Maximum Size For Transfer Is 20GB</source>
            <translation>一度に送信できる最大サイズは20GBです</translation>
        </message>
        <message>
            <source>Unknown Error</source>
            <translation>不明なエラー</translation>
        </message>
    </context>
    <context>
        <name>SendTotalFile</name>
        <message>
            <source>Total</source>
            <translation>合計</translation>
        </message>
        <message>
            <source>%1 Folders</source>
            <translation>%1 フォルダ</translation>
        </message>
        <message>
            <source>%1 Files | %2</source>
            <translation>%1 ファイル | %2</translation>
        </message>
        <message>
            <source>%1 Folders | %2 Files | %3</source>
            <translation>%1 フォルダ | %2 ファイル | %3</translation>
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
        <name>WaitRecverWidget</name>
        <message>
            <source>Waiting For Receiver</source>
            <translation>受信者を待っています</translation>
        </message>
        <message>
            <source>The Key Has Been Copied To Clipboard!</source>
            <translation>キーをクリップボードにコピーしました！</translation>
        </message>
        <message>
            <source>&lt;font color=#000000&gt;Please Let The Receiver Know The 6-Digit Key.&lt;br&gt;&lt;/font&gt;&lt;font color=#929292&gt;After (&lt;/font&gt;&lt;font color=#FF5D48&gt;%1&lt;/font&gt;&lt;font color=#929292&gt;) The 6-Digit Key Will Expire.&lt;/font&gt;</source>
            <translation>&lt;font color=#000000&gt;受信者に6桁のキーを伝えてください。&lt;br&gt;&lt;/font&gt;&lt;font color=#929292&gt;(&lt;/font&gt;&lt;font color=#FF5D48&gt;%1&lt;/font&gt;&lt;font color=#929292&gt;) 後に6桁のキーは期限切れになります。&lt;/font&gt;</translation>
        </message>
        <message>
            <source>unknown Error</source>
            <translation>不明なエラー</translation>
        </message>
        <message>
            <source>Do You Want To Stop The File Transfer?</source>
            <translation>ファイル転送を中止しますか？</translation>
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
