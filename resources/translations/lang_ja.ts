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
        <name>BottomBarNotification</name>
        <message>
            <source>Receive</source>
            <translation>受信</translation>
        </message>
        <message>
            <source>Expired</source>
            <translation>期限切れ</translation>
        </message>
        <message>
            <source>Exp.%1h %2m</source>
            <translation>期限 %1時間 %2分</translation>
        </message>
        <message>
            <source>Exp.%1Days</source>
            <translation>期限 %1日</translation>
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
        <name>MiddleBarNotification</name>
        <message>
            <source>%1 Files | %2 %3</source>
            <translation>%1 ファイル | %2 %3</translation>
        </message>
    </context>
    <context>
        <name>RecvFolderChecker</name>
        <message>
            <source>No Receiving Path Selected.
Please Select A Folder.</source>
            <translation>受信フォルダーが選択されていません。
フォルダーを選択してください。</translation>
        </message>
        <message>
            <source>Open Directory</source>
            <translation>フォルダーを開く</translation>
        </message>
        <message>
            <source>Folder Is Unavailable For Use</source>
            <translation>このフォルダーは使用できません</translation>
        </message>
    </context>
    <context>
        <name>Toast</name>
        <message>
            <source>%1 Files | %2 %3</source>
            <translation>%1 ファイル | %2 %3</translation>
        </message>
    </context>
    <context>
        <name>TopBarNotification</name>
        <message>
            <source>Incoming Files</source>
            <translation>受信ファイル</translation>
        </message>
        <message>
            <source>Loading...</source>
            <translation>読み込み中...</translation>
        </message>
        <message>
            <source>Are You Sure You Want To Delete The Incoming File?</source>
            <translation>受信ファイルを削除しますか？</translation>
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
