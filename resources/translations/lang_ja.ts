<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
    <context>
        <name>AllowFirewallWidget</name>
        <message>
            <source>Allow Parcelora through Windows Firewall.</source>
            <translation>Windows ファイアウォールで Parcelora を許可します。</translation>
        </message>
        <message>
            <source>(This will boost your transferring speed when a p2p connection is available. You can still use Parcelora without allowing this.)</source>
            <translation>（P2P 接続が可能な場合、転送速度が向上します。許可しなくても Parcelora はご利用いただけます。）</translation>
        </message>
        <message>
            <source>Don&apos;t show me this again</source>
            <translation>今後表示しない</translation>
        </message>
        <message>
            <source>Yes</source>
            <translation>はい</translation>
        </message>
        <message>
            <source>No</source>
            <translation>いいえ</translation>
        </message>
    </context>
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
        <name>UnReadLineCoreItem</name>
        <message>
            <source>Unread Message</source>
            <translation>未読メッセージ</translation>
        </message>
    </context>
    <context>
        <name>UpdateChecker</name>
        <message>
            <source>New version is available.
Do you want to update?
This program will close if you click yes.</source>
            <translation>新しいバージョンがあります。
アップデートしますか？
「はい」をクリックするとこのプログラムは終了します。</translation>
        </message>
        <message>
            <source>There Is A File Being Sent.
Cancel The Transfer Before Updating?</source>
            <translation>送信中のファイルがあります。
アップデートする前に転送をキャンセルしてください。</translation>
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
