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
            <source>Don't show me this again</source>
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
        <name>BottomBarHistory</name>
        <message>
            <source>Open Folder</source>
            <translation>フォルダを開く</translation>
        </message>
        <message>
            <source>Folder Does Not Exist</source>
            <translation>フォルダが存在しません</translation>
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
        <name>DeleteUserWidget</name>
        <message>
            <source>Delete Your Account</source>
            <translation>アカウントの削除</translation>
        </message>
        <message>
            <source>You really don't want to use this great ID anymore? This makes us sad but we'll hold back the tears and help.

If you terminate this account, all of the information listed below will be deleted and will be unrecoverable from this point forward.</source>
            <translation>本当にこの素敵なIDをもう使わないのですか？残念ですが、涙をこらえてお手伝いします。

このアカウントを解約すると、以下の情報はすべて削除され、今後復元することはできません。</translation>
        </message>
        <message>
            <source>Delete List</source>
            <translation>削除される情報</translation>
        </message>
        <message>
            <source>- My Profile(Email Address, Profile Picture)</source>
            <translation>- マイプロフィール（メールアドレス、プロフィール写真）</translation>
        </message>
        <message>
            <source>- My Device List</source>
            <translation>- マイデバイスリスト</translation>
        </message>
        <message>
            <source>Please Enter Your Password To Confirm</source>
            <translation>確認のためパスワードを入力してください</translation>
        </message>
        <message>
            <source>Original Password</source>
            <translation>現在のパスワード</translation>
        </message>
        <message>
            <source>Confirm</source>
            <translation>確認</translation>
        </message>
        <message>
            <source>Input Incorrect Password</source>
            <translation>パスワードが正しくありません</translation>
        </message>
        <message>
            <source>Network Error</source>
            <translation>ネットワークエラー</translation>
        </message>
        <message>
            <source>Unknown Error</source>
            <translation>不明なエラー</translation>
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
        <name>LinkSharingTermsDialog</name>
        <message>
            <source>Accept</source>
            <translation>同意する</translation>
        </message>
        <message>
            <source>Quorvel Link Sharing Terms</source>
            <translation>Quorvel リンク共有規約</translation>
        </message>
    </context>
    <context>
        <name>LinkSharingTermsPrompt</name>
        <message>
            <source>The Terms Of The Share Link Could Not Be Loaded</source>
            <translation>共有リンクの利用規約を読み込めませんでした</translation>
        </message>
        <message>
            <source>The Terms Were Not Accepted</source>
            <translation>利用規約に同意されませんでした</translation>
        </message>
    </context>
    <context>
        <name>LoginPopUpWidget</name>
        <message>
            <source>Email Address</source>
            <translation>メールアドレス</translation>
        </message>
        <message>
            <source>Password</source>
            <translation>パスワード</translation>
        </message>
        <message>
            <source>Remember Account</source>
            <translation>アカウントを記憶する</translation>
        </message>
        <message>
            <source>By Signing Up, You Agree To the</source>
            <translation>登録すると、以下に同意したものとみなされます</translation>
        </message>
        <message>
            <source>Terms Of Service &amp; Privacy Policy</source>
            <translation>利用規約とプライバシーポリシー</translation>
        </message>
        <message>
            <source>Login</source>
            <translation>ログイン</translation>
        </message>
        <message>
            <source>Sign Up</source>
            <translation>登録</translation>
        </message>
        <message>
            <source>Forgot Your Password?</source>
            <translation>パスワードをお忘れですか？</translation>
        </message>
        <message>
            <source>Create Account</source>
            <translation>アカウント作成</translation>
        </message>
        <message>
            <source>Enter A Valid Email Format</source>
            <translation>正しいメールアドレスの形式で入力してください</translation>
        </message>
        <message>
            <source>Password Is At Least 8 Characters</source>
            <translation>パスワードは8文字以上です</translation>
        </message>
        <message>
            <source>Your Email Already Exists</source>
            <translation>このメールアドレスは既に登録されています</translation>
        </message>
        <message>
            <source>Invalid User Name</source>
            <translation>無効なユーザー名です</translation>
        </message>
        <message>
            <source>Incorrect Email Or Password</source>
            <translation>メールアドレスまたはパスワードが正しくありません</translation>
        </message>
    </context>
    <context>
        <name>LogoutWidget</name>
        <message>
            <source>Settings</source>
            <translation>設定</translation>
        </message>
        <message>
            <source>Log Out</source>
            <translation>ログアウト</translation>
        </message>
        <message>
            <source>Log In</source>
            <translation>ログイン</translation>
        </message>
    </context>
    <context>
        <name>MasterHomeItem</name>
        <message>
            <source>SEND</source>
            <translation>送信</translation>
        </message>
        <message>
            <source>RECEIVE</source>
            <translation>受信</translation>
        </message>
        <message>
            <source>Send to Devices</source>
            <translation>デバイスに送信</translation>
        </message>
    </context>
    <context>
        <name>MasterList</name>
        <message>
            <source>No Recent Device Found.</source>
            <translation>最近のデバイスがありません。</translation>
        </message>
        <message>
            <source>Send Files now.</source>
            <translation>今すぐファイルを送信しましょう。</translation>
        </message>
    </context>
    <context>
        <name>MasterMenu</name>
        <message>
            <source>Send Files</source>
            <translation>ファイルを送信</translation>
        </message>
        <message>
            <source>Remove</source>
            <translation>削除</translation>
        </message>
        <message>
            <source>Are You Sure You Want to Remove This Recent Device?</source>
            <translation>この最近のデバイスを削除しますか?</translation>
        </message>
    </context>
    <context>
        <name>MiddleBarHistory</name>
        <message>
            <source>Files Have Been Successfully Downloaded To Device</source>
            <translation>ファイルがデバイスにダウンロードされました</translation>
        </message>
        <message>
            <source>6-Digit Key Transferred</source>
            <translation>6桁のキーで転送済み</translation>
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
        <name>ProfileThumbWidget</name>
        <message>
            <source>Unsupported File Type</source>
            <translation>サポートされていないファイル形式です</translation>
        </message>
    </context>
    <context>
        <name>PushCommentWidget</name>
        <message>
            <source>Accept Now Or It Will Expire Soon!</source>
            <translation>今すぐ受け取ってください。まもなく期限切れになります！</translation>
        </message>
        <message>
            <source>Unknown</source>
            <translation>不明</translation>
        </message>
        <message>
            <source>With Comments</source>
            <translation>コメントを添えて</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>キャンセル</translation>
        </message>
        <message>
            <source>Send</source>
            <translation>送信</translation>
        </message>
    </context>
    <context>
        <name>ReceiveWidget</name>
        <message>
            <source>Input Key</source>
            <translation>キー入力</translation>
        </message>
        <message>
            <source>Checking The Receiving Folder...</source>
            <translation>受信フォルダーを確認しています...</translation>
        </message>
    </context>
    <context>
        <name>ReceivedBar</name>
        <message>
            <source>Received</source>
            <translation>受信済み</translation>
        </message>
        <message>
            <source>Not Yet Received</source>
            <translation>未受信</translation>
        </message>
        <message>
            <source>Unknown</source>
            <translation>不明</translation>
        </message>
    </context>
    <context>
        <name>Receiver</name>
        <message>
            <source>A file cut off in this receive will start over next time: %1</source>
            <translation>この受信で中断されたファイルは、次回は最初から受信し直します: %1</translation>
        </message>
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
            <source>The Receiving Folder Cannot Be Created Or Written To</source>
            <translation>受信フォルダーを作成できないか、書き込めません</translation>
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
        <message>
            <source>The Receiving Folder Cannot Be Written To (%1)</source>
            <translation>受信フォルダーに書き込めません (%1)</translation>
        </message>
        <message>
            <source>Read-only file system</source>
            <translation>読み取り専用のファイルシステム</translation>
        </message>
        <message>
            <source>Permission denied</source>
            <translation>アクセスが拒否されました</translation>
        </message>
    </context>
    <context>
        <name>ResumeBar</name>
        <message>
            <source>Reupload</source>
            <translation>再アップロード</translation>
        </message>
        <message>
            <source>Resend</source>
            <translation>再送信</translation>
        </message>
        <message>
            <source>Resume</source>
            <translation>再開</translation>
        </message>
        <message>
            <source>No File Information To Resend</source>
            <translation>再送信するファイル情報がありません</translation>
        </message>
        <message>
            <source>The Action Can't Be Completed Because The Files Are Deleted Or Changed.</source>
            <translation>ファイルが削除または変更されたため、操作を完了できません。</translation>
        </message>
        <message>
            <source>No Key To Resume</source>
            <translation>再開するキーがありません</translation>
        </message>
        <message>
            <source>No key to resume</source>
            <translation>再開するキーがありません</translation>
        </message>
    </context>
    <context>
        <name>RoomBottomBar</name>
        <message>
            <source>Click Here Or Drag &amp; Drop To Send Files</source>
            <translation>ここをクリックするか、ファイルをドラッグ＆ドロップして送信</translation>
        </message>
    </context>
    <context>
        <name>RoomTopBar</name>
        <message>
            <source>Share For 24hrs</source>
            <translation>24時間共有</translation>
        </message>
        <message>
            <source>Are You Sure You Want To Delete All History?</source>
            <translation>すべての履歴を削除しますか？</translation>
        </message>
    </context>
    <context>
        <name>SafeAppCloser</name>
        <message>
            <source>Are You Sure You Want To Cancel The Transfer?</source>
            <translation>転送をキャンセルしますか？</translation>
        </message>
    </context>
    <context>
        <name>SelectProfileThumbWidget</name>
        <message>
            <source>Edit Profile Picture</source>
            <translation>プロフィール写真の編集</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>キャンセル</translation>
        </message>
        <message>
            <source>Save</source>
            <translation>保存</translation>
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
        <name>SendEmptyListView</name>
        <message>
            <source>&lt;font color="#C6C6C6"&gt;Click Here Or Drag &amp; Drop&lt;br&gt;To Send Files&lt;/font&gt;</source>
            <translation>&lt;font color="#C6C6C6"&gt;ここをクリックするかドラッグ＆ドロップで&lt;br&gt;ファイルを送信&lt;/font&gt;</translation>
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
            <source>Unknown Error</source>
            <translation>不明なエラー</translation>
        </message>
        <message>
            <source>No Files To Send</source>
            <translation>送信するファイルがありません</translation>
        </message>
        <message>
            <source>The Maximum Size For Transfer Is 20GB</source>
            <translation>一度に送信できる最大サイズは20GBです</translation>
        </message>
    </context>
    <context>
        <name>SendTotalFile</name>
        <message>
            <source>Total</source>
            <translation>合計</translation>
        </message>
        <message numerus="yes">
            <source>%n Folder</source>
            <translation>
                <numerusform>%n フォルダ</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>%n Folders</source>
            <translation>
                <numerusform>%n フォルダ</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>%n File</source>
            <translation>
                <numerusform>%n ファイル</numerusform>
            </translation>
        </message>
        <message numerus="yes">
            <source>%n Files</source>
            <translation>
                <numerusform>%n ファイル</numerusform>
            </translation>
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
        <name>SettingAboutWidget</name>
        <message>
            <source>Parcelora For Windows Desktop</source>
            <translation>Windows デスクトップ版 Parcelora</translation>
        </message>
        <message>
            <source>Version %1</source>
            <translation>バージョン %1</translation>
        </message>
        <message>
            <source>Tell A Friend</source>
            <translation>友達に教える</translation>
        </message>
        <message>
            <source>Parcelora Platform</source>
            <translation>Parcelora プラットフォーム</translation>
        </message>
        <message>
            <source>Parcelora Social Channels</source>
            <translation>Parcelora ソーシャルチャンネル</translation>
        </message>
        <message>
            <source>Check For Update</source>
            <translation>更新を確認</translation>
        </message>
        <message>
            <source>Official Website</source>
            <translation>公式ウェブサイト</translation>
        </message>
        <message>
            <source>Contact</source>
            <translation>お問い合わせ</translation>
        </message>
        <message>
            <source>FAQ</source>
            <translation>よくある質問</translation>
        </message>
        <message>
            <source>Terms of Service &amp;&amp; Privacy Policy</source>
            <translation>利用規約 &amp;&amp; プライバシーポリシー</translation>
        </message>
        <message>
            <source>No Update Found.
You Already Have The Lastest Version.</source>
            <translation>アップデートはありません。
すでに最新バージョンです。</translation>
        </message>
        <message>
            <source>New Version Is Available.
Do You Want To Update?
This Program Will Close If You Click Yes.</source>
            <translation>新しいバージョンがあります。
アップデートしますか？
「はい」を押すとこのプログラムは終了します。</translation>
        </message>
    </context>
    <context>
        <name>SettingBottomBarWidget</name>
        <message>
            <source>OK</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>キャンセル</translation>
        </message>
        <message>
            <source>Apply</source>
            <translation>適用</translation>
        </message>
    </context>
    <context>
        <name>SettingLeftBarWidget</name>
        <message>
            <source>Profile &amp;&amp; Account</source>
            <translation>個人設定</translation>
        </message>
        <message>
            <source>Preference</source>
            <translation>環境設定</translation>
        </message>
        <message>
            <source>Information</source>
            <translation>情報</translation>
        </message>
    </context>
    <context>
        <name>SettingPersonalWidget</name>
        <message>
            <source>Device Profile</source>
            <translation>デバイスプロフィール</translation>
        </message>
        <message>
            <source>Profile Name</source>
            <translation>プロフィール名</translation>
        </message>
        <message>
            <source>Account</source>
            <translation>アカウント</translation>
        </message>
        <message>
            <source>User ID</source>
            <translation>ユーザーID</translation>
        </message>
        <message>
            <source>Password</source>
            <translation>パスワード</translation>
        </message>
        <message>
            <source>Delete Your Account</source>
            <translation>アカウントを削除</translation>
        </message>
    </context>
    <context>
        <name>SettingSettingsWidget</name>
        <message>
            <source>Overwrite Existing File (Skip The Same File Name/Size)</source>
            <translation>既存のファイルを上書き (同じ名前とサイズのファイルはスキップ)</translation>
        </message>
        <message>
            <source>Preserve Original File Timestamp</source>
            <translation>元のファイルのタイムスタンプを保持</translation>
        </message>
        <message>
            <source>Make Desktop Discoverable</source>
            <translation>このPCを近くのデバイスから検出可能にする</translation>
        </message>
        <message>
            <source>Launch Parcelora At System Boot</source>
            <translation>システム起動時に Parcelora を起動</translation>
        </message>
        <message>
            <source>Close Button Moves Parcelora To Tray</source>
            <translation>閉じるボタンで Parcelora をトレイに移動</translation>
        </message>
        <message>
            <source>Show Notification Pop-Up</source>
            <translation>通知ポップアップを表示</translation>
        </message>
        <message>
            <source>Use mouse right click menu</source>
            <translation>右クリックメニューを使用</translation>
        </message>
        <message>
            <source>Receive</source>
            <translation>受信</translation>
        </message>
        <message>
            <source>Download Path</source>
            <translation>ダウンロード先</translation>
        </message>
        <message>
            <source>Change Folder</source>
            <translation>フォルダを変更</translation>
        </message>
        <message>
            <source>System</source>
            <translation>システム</translation>
        </message>
        <message>
            <source>Open Directory</source>
            <translation>フォルダを開く</translation>
        </message>
        <message>
            <source>Folder is unavailable for use</source>
            <translation>このフォルダは使用できません</translation>
        </message>
    </context>
    <context>
        <name>SettingWidget</name>
        <message>
            <source>Setting</source>
            <translation>設定</translation>
        </message>
        <message>
            <source>It Has Been Applied</source>
            <translation>適用されました</translation>
        </message>
        <message>
            <source>Invalid Profile</source>
            <translation>プロフィール名が正しくありません</translation>
        </message>
        <message>
            <source>Error Changing Password</source>
            <translation>パスワードを変更できませんでした</translation>
        </message>
        <message>
            <source>Password's Length Must Be At Least 8 Characters Long</source>
            <translation>パスワードは8文字以上にしてください</translation>
        </message>
    </context>
    <context>
        <name>ShareLinkSelect</name>
        <message>
            <source>Share Link</source>
            <translation>リンク共有</translation>
        </message>
        <message>
            <source>Facebook</source>
            <translation>Facebook</translation>
        </message>
        <message>
            <source>Twitter</source>
            <translation>Twitter</translation>
        </message>
        <message>
            <source>Google+</source>
            <translation>Google+</translation>
        </message>
    </context>
    <context>
        <name>ShareLoadingWidget</name>
        <message>
            <source>Share Link</source>
            <translation>リンク共有</translation>
        </message>
        <message>
            <source>unknown Error</source>
            <translation>不明なエラー</translation>
        </message>
        <message>
            <source>Do You Want To Stop The File Transfer?</source>
            <translation>ファイル転送を中止しますか?</translation>
        </message>
    </context>
    <context>
        <name>ShareView</name>
        <message>
            <source>Shared Links</source>
            <translation>共有したリンク</translation>
        </message>
        <message>
            <source>Are You Sure You Want To Delete All History?</source>
            <translation>すべての履歴を削除しますか?</translation>
        </message>
    </context>
    <context>
        <name>SlaveDragBG</name>
        <message>
            <source>Drop Files Here To Send</source>
            <translation>ここにファイルをドロップして送信</translation>
        </message>
    </context>
    <context>
        <name>SlaveHomeView</name>
        <message>
            <source>Welcome To Parcelora!</source>
            <translation>Parceloraへようこそ！</translation>
        </message>
        <message>
            <source>Now You Can Send Files Across Any Platform.</source>
            <translation>どのプラットフォームにもファイルを送れます。</translation>
        </message>
        <message>
            <source>Other Platform</source>
            <translation>他のプラットフォーム</translation>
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
        <name>TopBarHistory</name>
        <message>
            <source>Completed</source>
            <translation>完了</translation>
        </message>
        <message>
            <source>Done</source>
            <translation>完了</translation>
        </message>
        <message>
            <source>Paused</source>
            <translation>一時停止</translation>
        </message>
        <message>
            <source>Other Party Paused</source>
            <translation>相手が一時停止しました</translation>
        </message>
        <message>
            <source>Fail</source>
            <translation>失敗</translation>
        </message>
        <message>
            <source>Loading...</source>
            <translation>読み込み中...</translation>
        </message>
        <message>
            <source>Are You Sure You Want To Delete This? If Deleted, It Can No Longer Be Downloaded.</source>
            <translation>削除しますか？削除するとダウンロードできなくなります。</translation>
        </message>
        <message>
            <source>Are You Sure You Want To Delete This? If Deleted, The Other Party Cannot Download It.</source>
            <translation>削除しますか？削除すると相手はダウンロードできなくなります。</translation>
        </message>
        <message>
            <source>Are You Sure You Want To Delete This History?</source>
            <translation>この履歴を削除しますか？</translation>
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
        <name>TopBarSend24Info</name>
        <message>
            <source>Expired</source>
            <translation>期限切れ</translation>
        </message>
        <message>
            <source>Exp.%1h %2m</source>
            <translation>期限 %1時間 %2分</translation>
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
        <name>TrayCreator</name>
        <message>
            <source>Menu</source>
            <translation>メニュー</translation>
        </message>
        <message>
            <source>Open</source>
            <translation>開く</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>閉じる</translation>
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
        <message>
            <source>The updater could not be started. Nothing was updated.</source>
            <translation>アップデートプログラムを起動できませんでした。何も更新されていません。</translation>
        </message>
    </context>
    <context>
        <name>Updater::MainWidget</name>
        <message>
            <source>Update Parcelora</source>
            <translation>Parcelora のアップデート</translation>
        </message>
        <message>
            <source>Update error</source>
            <translation>アップデートエラー</translation>
        </message>
        <message>
            <source>Parcelora cannot tell whether it or another update is running: this user has no private folder for its locks (XDG_RUNTIME_DIR). Nothing was installed.</source>
            <translation>Parcelora や別のアップデートが実行中かどうかを確認できません。このユーザーにはロック用の専用フォルダー (XDG_RUNTIME_DIR) がありません。何もインストールしていません。</translation>
        </message>
        <message>
            <source>The update information came over an unprotected connection and names an installer on another server. Nothing was downloaded.</source>
            <translation>アップデート情報が保護されていない接続で届き、別のサーバーのインストーラーを指定しています。何もダウンロードしていません。</translation>
        </message>
        <message>
            <source>Parcelora is still running. Close it, then choose Retry to install the update.</source>
            <translation>Parcelora はまだ実行中です。Parcelora を終了してから [再試行] を選ぶと、アップデートをインストールします。</translation>
        </message>
        <message>
            <source>Retry</source>
            <translation>再試行</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>キャンセル</translation>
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
        <message>
            <source>Share Link</source>
            <translation>リンク共有</translation>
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
    <context>
        <name>main</name>
        <message>
            <source>The History Database Cannot Be Opened</source>
            <translation>履歴データベースを開けません</translation>
        </message>
        <message>
            <source>Parcelora is still closing.
Try again in a moment.</source>
            <translation>Parcelora はまだ終了処理中です。
しばらくしてからもう一度お試しください。</translation>
        </message>
        <message>
            <source>Parcelora is still starting.
Try again in a moment.</source>
            <translation>Parcelora はまだ起動中です。
しばらくしてからもう一度お試しください。</translation>
        </message>
    </context>
</TS>
